// The library's one HTTP client against the shared local server: requests as
// sent, answers as read in pieces, the limits on where it goes, and a cancel
// that ends it at once from another thread.

#include "util/net/HttpTransfer.h"

#include "NetTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using namespace tarvo::test;
using tarvo::HttpRequest;
using tarvo::HttpTransfer;

/** Reads the whole body in pieces of the given size. */
std::string readAll(HttpTransfer& transfer, int pieceBytes)
{
    // The loop stops on any read of zero or less, so a clean end and a failure both end it;
    // callers tell them apart afterwards through isExhausted and hasFailed.
    std::string body;
    std::vector<char> piece(static_cast<size_t>(pieceBytes));
    for (;;)
    {
        const auto count = transfer.read(piece.data(), pieceBytes);
        if (count <= 0)
            return body;
        // A read must never return more bytes than the room it was given, even when the server has
        // far more waiting.
        EXPECT_LE(count, pieceBytes);
        body.append(piece.data(), static_cast<size_t>(count));
    }
}

class HttpTransferTest : public NetTest
{
};

TEST_F(HttpTransferTest, ReadsALargeBodyInTheCallersPieces)
{
    ScriptedAnswer big;
    // The extra 17 bytes keep every piece size in the loop from dividing the body evenly: 3145745
    // bytes in pieces of 1000 leave a last read of 745 bytes, and in pieces of 1 MiB a last read
    // of 17.
    big.generatedBytes = 3 * 1024 * 1024 + 17;
    server.setAnswer("/big", big);

    for (const int piece : {1, 1000, 128000, 1 << 20})
    {
        // Each piece size gets its own transfer, because a transfer read to its end has no body
        // left to give.
        HttpTransfer transfer({address("/big")});
        ASSERT_TRUE(transfer.connect());
        EXPECT_EQ(transfer.getStatusCode(), 200);
        EXPECT_EQ(transfer.getTotalLength(), static_cast<juce::int64>(big.generatedBytes));
        // A piece of one byte takes long for 3 MiB: a start is enough there.
        if (piece == 1)
        {
            char first[5];
            for (auto& c : first)
                ASSERT_EQ(transfer.read(&c, 1), 1);
            // The five single-byte reads are compared with generatedBody of the same length, the
            // same comparison the full reads below make.
            EXPECT_EQ(std::string(first, 5), generatedBody(5));
            continue;
        }
        const auto body = readAll(transfer, piece);
        EXPECT_TRUE(transfer.isExhausted());
        EXPECT_FALSE(transfer.hasFailed());
        EXPECT_EQ(body.size(), big.generatedBytes) << "piece " << piece;
        EXPECT_TRUE(body == generatedBody(body.size())) << "piece " << piece;
    }
}

TEST_F(HttpTransferTest, SendsGetOrPostWithTheExtraHeaderLines)
{
    server.setAnswer("/form", {200, "done"});

    HttpRequest get{address("/form?a=1")};
    // The extra header text mixes a CRLF separator with bare newlines and a blank line at the end;
    // the server is still expected to record "X-One: 1" and "X-Two: two words" as whole header
    // lines.
    get.extraHeaders = "X-One: 1\r\nX-Two: two words\n\n";
    HttpTransfer getting(get);
    ASSERT_TRUE(getting.connect());
    EXPECT_EQ(readAll(getting, 100), "done");

    HttpRequest post{address("/form")};
    post.post = true;
    const std::string form(5000, 'p'); // larger than libcurl sends without asking first
    post.postData.append(form.data(), form.size());
    HttpTransfer posting(post);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(posting.connect());
    EXPECT_EQ(readAll(posting, 100), "done");
    // An answer well under 900 ms shows the body was sent without the client waiting on the server
    // for permission first.
    EXPECT_LT(millisecondsSince(start), 900.0) << "waited for a 100 Continue";

    // The requests are listed in the order they arrived, so index 0 is the GET and index 1 the
    // POST.
    const auto requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/form?a=1");
    EXPECT_NE(std::find(requests[0].headerLines.begin(), requests[0].headerLines.end(), "X-One: 1"),
              requests[0].headerLines.end());
    EXPECT_NE(std::find(requests[0].headerLines.begin(), requests[0].headerLines.end(), "X-Two: two words"),
              requests[0].headerLines.end());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, form);
}

TEST_F(HttpTransferTest, GivesStatusHeadersAndLengthOfTheAnswer)
{
    ScriptedAnswer answer{404, "gone"};
    // The lookups below use a lower-case name and a repeated one, so header names match regardless
    // of case and repeated headers come back joined by a comma, here "a=1,b=2".
    answer.headers = {"X-Cache: miss", "Set-Cookie: a=1", "Set-Cookie: b=2"};
    server.setAnswer("/gone", answer);
    ScriptedAnswer chunked{200, std::string(70000, 'c')};
    chunked.chunked = true;
    // Seven chunks of 10000 bytes with no Content-Length, so the total length is unknown and
    // reported as -1.
    chunked.pieceBytes = 10000;
    server.setAnswer("/chunked", chunked);

    HttpTransfer missing({address("/gone")});
    ASSERT_TRUE(missing.connect());
    EXPECT_EQ(missing.getStatusCode(), 404);
    EXPECT_EQ(missing.getTotalLength(), 4);
    EXPECT_EQ(missing.getResponseHeaders()["x-cache"], "miss");
    EXPECT_EQ(missing.getResponseHeaders()["Set-Cookie"], "a=1,b=2");
    EXPECT_EQ(readAll(missing, 10), "gone");

    HttpTransfer unannounced({address("/chunked")});
    ASSERT_TRUE(unannounced.connect());
    EXPECT_EQ(unannounced.getTotalLength(), -1);
    EXPECT_EQ(readAll(unannounced, 4096), chunked.body);
    EXPECT_TRUE(unannounced.isExhausted());
}

TEST_F(HttpTransferTest, AGzipBodyIsHandedOverAsItCame)
{
    const auto packed = gzipped(std::string(10000, 'z'));
    ScriptedAnswer answer{200, packed};
    answer.headers = {"Content-Encoding: gzip"};
    server.setAnswer("/packed", answer);

    HttpRequest request{address("/packed")};
    // The body is expected exactly as packed, so the transfer passes gzip bytes through without
    // decoding them.
    request.extraHeaders = "Accept-Encoding: gzip";
    HttpTransfer transfer(request);
    ASSERT_TRUE(transfer.connect());
    EXPECT_EQ(transfer.getResponseHeaders()["Content-Encoding"], "gzip");
    EXPECT_TRUE(readAll(transfer, 4096) == packed);
}

TEST_F(HttpTransferTest, ABodyShorterThanAnnouncedFailsAfterItsBytes)
{
    ScriptedAnswer shortBody{200, "only this"};
    // Only 9 of the announced 100 bytes are sent; the read hands over those 9 and then stops with
    // the transfer marked as failed, not exhausted.
    shortBody.announcedLength = 100;
    server.setAnswer("/short", shortBody);

    HttpTransfer transfer({address("/short")});
    ASSERT_TRUE(transfer.connect());
    EXPECT_EQ(transfer.getTotalLength(), 100);
    EXPECT_EQ(readAll(transfer, 64), "only this");
    EXPECT_FALSE(transfer.isExhausted());
    EXPECT_TRUE(transfer.hasFailed());
}

TEST_F(HttpTransferTest, FollowsRedirectsOnlyToWebAddressesAndOnlySoOften)
{
    ScriptedAnswer moved{302, ""};
    moved.location = "/new";
    server.setAnswer("/old", moved);
    server.setAnswer("/new", {200, "here"});
    ScriptedAnswer toFile{302, ""};
    // A redirect to a file address must make connect fail instead of following it.
    toFile.location = "file:///etc/hostname";
    server.setAnswer("/file", toFile);
    ScriptedAnswer loop{302, ""};
    loop.location = "/loop";
    server.setAnswer("/loop", loop);

    HttpTransfer followed({address("/old")});
    ASSERT_TRUE(followed.connect());
    EXPECT_EQ(followed.getStatusCode(), 200);
    EXPECT_EQ(readAll(followed, 64), "here");

    HttpTransfer refused({address("/file")});
    EXPECT_FALSE(refused.connect());

    const auto before = server.requestCount();
    HttpRequest looping{address("/loop")};
    looping.maxRedirects = 3;
    HttpTransfer endless(looping);
    EXPECT_FALSE(endless.connect());
    // With maxRedirects at 3 and a page that redirects to itself, the first request plus three
    // followed redirects make 4, and connect gives up instead of sending a fifth.
    EXPECT_EQ(server.requestCount() - before, 4u); // the request and three redirects
}

TEST_F(HttpTransferTest, OtherSchemesAndClosedPortsGiveNoAnswer)
{
    // The address is taken while the server still runs, so after the stop it names a port that
    // nothing listens on.
    const auto closed = address("/x");
    for (const auto& where : {juce::String("file:///etc/hostname"), juce::String("ftp://127.0.0.1/"),
                              juce::String("/relative"), juce::String()})
    {
        HttpTransfer transfer({where});
        EXPECT_FALSE(transfer.connect()) << where;
        char c;
        EXPECT_EQ(transfer.read(&c, 1), 0);
        EXPECT_TRUE(transfer.hasFailed());
    }

    server.stop();
    HttpTransfer nobody({closed});
    EXPECT_FALSE(nobody.connect());
    // With no answer at all there is no status, and the code stays 0.
    EXPECT_EQ(nobody.getStatusCode(), 0);
}

TEST_F(HttpTransferTest, AStalledAnswerEndsAfterTheTimeOut)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server.setAnswer("/silent", silent);

    HttpRequest request{address("/silent")};
    // A time-out of 1000 ms against a bound of 5000 ms leaves room for a slow machine while still
    // catching a transfer that waits for an answer indefinitely.
    request.connectTimeoutMs = 1000;
    HttpTransfer transfer(request);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(transfer.connect());
    EXPECT_LT(millisecondsSince(start), 5000.0);
}

struct CancelCase
{
    const char* name;
    bool duringBody; // else while waiting for the answer
};

class HttpTransferCancel : public NetTest, public ::testing::WithParamInterface<CancelCase>
{
};

TEST_P(HttpTransferCancel, EndsTheTransferAtOnceFromAnotherThread)
{
    ScriptedAnswer slow;
    if (GetParam().duringBody)
    {
        slow.generatedBytes = 1000000;
        slow.pieceBytes = 1000;
        // 1000 pieces of 1000 bytes at 200 ms each would take over three minutes, so the reader
        // can only finish in time if the cancel ends it.
        slow.pieceDelayMs = 200;
    }
    else
        slow.neverAnswer = true;
    server.setAnswer("/slow", slow);

    HttpTransfer transfer({address("/slow")});
    std::atomic<bool> ended{false};
    std::atomic<bool> connected{false};
    std::thread reader(
        [&]
        {
            // The result is kept so the main thread can see when the body phase has begun, and the
            // loop reads only after a successful connect.
            connected = transfer.connect();
            char piece[4096];
            while (connected && transfer.read(piece, sizeof(piece)) > 0)
            {
            }
            ended = true;
        });

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // The wait lasts until the server has seen the request and, in the body case, until connect
    // has returned; the 5 s deadline keeps a broken transfer from hanging the test.
    while ((server.requestCount() == 0 || (GetParam().duringBody && !connected)) &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(5);
    // The extra 100 ms lets the reader settle inside connect or read, so the cancel lands while it
    // is blocked there.
    juce::Thread::sleep(100);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    transfer.cancel();
    reader.join();
    EXPECT_LT(millisecondsSince(start), 1000.0);
    EXPECT_TRUE(ended);
    // A cancel while waiting for the answer must make connect return false; during the body,
    // connect has already returned true.
    EXPECT_EQ(connected.load(), GetParam().duringBody);
    EXPECT_TRUE(transfer.hasFailed());
}

INSTANTIATE_TEST_SUITE_P(Moments, HttpTransferCancel,
                         ::testing::Values(CancelCase{"WaitingForTheAnswer", false},
                                           CancelCase{"DuringTheBody", true}),
                         CaseName());

TEST_F(HttpTransferTest, ACancelBeforeConnectingSendsNothing)
{
    server.setAnswer("/x", {200, "x"});
    HttpTransfer transfer({address("/x")});
    // A cancel made before connect still holds when connect is called, so connect refuses. The 50
    // ms pause gives any stray request time to reach the server before the count is checked.
    transfer.cancel();
    EXPECT_FALSE(transfer.connect());
    juce::Thread::sleep(50);
    EXPECT_EQ(server.requestCount(), 0u);
}
} // namespace
