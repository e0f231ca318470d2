// The one-shot download: the whole resource, from the network or a local
// file, handed over on the message thread; a destroyed download stops at once
// and calls nothing.

#include "util/net/AsyncDownload.h"

#include "NetTestSupport.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <memory>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{
using namespace tarvo::test;
using tarvo::AsyncDownload;

/** What one download handed over. */
struct Delivery
{
    bool called = false;
    bool onMessageThread = false;
    bool success = false;
    std::string data;
    // The download the callback was handed. The test compares it with the owner's pointer.
    AsyncDownload* from = nullptr;
};

class AsyncDownloadTest : public NetTest
{
protected:
    // The callback captures this and writes into the fixture's delivery, which outlives every
    // download a test creates.
    std::unique_ptr<AsyncDownload> start(const juce::String& where, int timeoutMs = 0)
    {
        return std::make_unique<AsyncDownload>(
            where,
            [this](AsyncDownload& download, juce::MemoryBlock data, bool success)
            {
                delivery.called = true;
                // Recorded at call time, so a test can check that the handover ran on the message
                // thread.
                delivery.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                delivery.success = success;
                // Copied into a std::string, so bodies compare as plain strings.
                delivery.data = bytesOf(data);
                delivery.from = &download;
            },
            timeoutMs);
    }

    bool waitForDelivery()
    {
        // The callback is posted to the message thread, so the loop must be pumped for it to run
        // at all. Returns false after 10 s without a call.
        return pumpMessagesUntil([&] { return delivery.called; }, 10000);
    }

    Delivery delivery;
};

TEST_F(AsyncDownloadTest, HandsTheWholeBodyOverOnTheMessageThread)
{
    ScriptedAnswer big;
    // 2,097,155 bytes: the whole count and the exact content must arrive, not a prefix.
    big.generatedBytes = 2 * 1024 * 1024 + 3;
    server.setAnswer("/big", big);

    auto download = start(address("/big"));
    ASSERT_TRUE(waitForDelivery());
    EXPECT_TRUE(delivery.success);
    EXPECT_TRUE(delivery.onMessageThread);
    EXPECT_EQ(delivery.from, download.get());
    EXPECT_EQ(delivery.data.size(), big.generatedBytes);
    EXPECT_TRUE(delivery.data == generatedBody(delivery.data.size()));
    EXPECT_EQ(server.receivedRequests()[0].method, "GET");
}

TEST_F(AsyncDownloadTest, ExtraHeaderLinesAreSentAndAnAgentLineReplacesTheDefault)
{
    server.setAnswer("/tile", ScriptedAnswer{200, "x"});
    bool called = false;
    // Arguments are the address, the callback, a time-out of 0, then extra header lines separated
    // by a newline.
    AsyncDownload download(
        address("/tile"), [&](AsyncDownload&, juce::MemoryBlock, bool) { called = true; }, 0,
        "User-Agent: Tester/2.0\nX-Extra: yes");
    ASSERT_TRUE(pumpMessagesUntil([&] { return called; }, 10000));
    const auto lines = server.receivedRequests().at(0).headerLines;
    // Exactly one User-Agent line: the given one goes out and no default is sent beside it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "User-Agent: Tester/2.0"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("User-Agent:", 0) == 0; }),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "X-Extra: yes"), 1);
}

TEST_F(AsyncDownloadTest, AResourceLargerThanTheCallersLimitFails)
{
    struct Case
    {
        const char* what;
        bool announced;
    };
    // "announced" sends the length before the body; "chunked" reveals it only while reading. Both
    // must fail against the 200 KiB limit.
    for (const auto& c : {Case{"announced", true}, Case{"chunked", false}})
    {
        SCOPED_TRACE(c.what);
        ScriptedAnswer big;
        big.generatedBytes = 300 * 1024;
        big.chunked = !c.announced;
        server.setAnswer("/big", big);
        ScriptedAnswer fits;
        fits.generatedBytes = 100 * 1024;
        server.setAnswer("/fits", fits);

        for (const auto& [path, expected] : {std::pair{"/big", false}, {"/fits", true}})
        {
            // ok starts opposite to the expected value and bytes at 1, so a callback that never
            // ran or set them cannot pass.
            bool called = false, ok = !expected;
            size_t bytes = 1;
            AsyncDownload download(
                address(path),
                [&](AsyncDownload&, juce::MemoryBlock data, bool success)
                {
                    called = true;
                    ok = success;
                    bytes = data.getSize();
                },
                0, {}, 200 * 1024);
            ASSERT_TRUE(pumpMessagesUntil([&] { return called; }, 10000));
            EXPECT_EQ(ok, expected) << path;
            EXPECT_EQ(bytes, expected ? size_t(100 * 1024) : size_t(0)) << path;
        }
    }
}

TEST_F(AsyncDownloadTest, ThreadIsNamedAsyncDownload)
{
    // A 300 ms delay keeps the download's thread alive long enough to be counted.
    ScriptedAnswer slow{200, "x", 300};
    server.setAnswer("/slow", slow);
    auto download = start(address("/slow"));
    EXPECT_TRUE(pumpMessagesUntil([] { return countThreadsNamed("AsyncDownload") == 1; }, 5000));
    ASSERT_TRUE(waitForDelivery());
    // Destroying the download after delivery must leave no thread named AsyncDownload.
    download.reset();
    EXPECT_EQ(threadsLeft("AsyncDownload"), 0);
}

TEST_F(AsyncDownloadTest, AnErrorPageStillCountsAsOpened)
{
    server.setAnswer("/gone", {404, "gone"});
    auto download = start(address("/gone"));
    ASSERT_TRUE(waitForDelivery());
    // A 404 counts as success here: success means the resource was opened and read whole, and the
    // error page's body is handed over.
    EXPECT_TRUE(delivery.success);
    EXPECT_EQ(delivery.data, "gone");
}

TEST_F(AsyncDownloadTest, NoServerIsAFailureWithoutBytes)
{
    const auto closed = address("/x");
    // The address is taken while the server runs, then the server stops. The 2000 ms time-out
    // bounds the failed attempt.
    server.stop();
    auto download = start(closed, 2000);
    ASSERT_TRUE(waitForDelivery());
    EXPECT_FALSE(delivery.success);
    EXPECT_TRUE(delivery.data.empty());
}

TEST_F(AsyncDownloadTest, FollowsARedirect)
{
    ScriptedAnswer moved{302, ""};
    // The 302 points to /here, whose body must be what arrives.
    moved.location = "/here";
    server.setAnswer("/there", moved);
    server.setAnswer("/here", {200, "arrived"});
    auto download = start(address("/there"));
    ASSERT_TRUE(waitForDelivery());
    EXPECT_EQ(delivery.data, "arrived");
}

TEST_F(AsyncDownloadTest, ReadsALocalFileAddressFromTheFile)
{
    const auto file = juce::File(temporaryHome().string()).getChildFile("tile.png");
    const std::string bytes = generatedBody(300000);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    // juce::URL(file) gives a file address. The file is read directly and the server must see no
    // request.
    auto download = start(juce::URL(file).toString(false));
    ASSERT_TRUE(waitForDelivery());
    EXPECT_TRUE(delivery.success);
    EXPECT_TRUE(delivery.data == bytes);
    EXPECT_EQ(server.requestCount(), 0u);
    file.deleteFile();
}

TEST_F(AsyncDownloadTest, ALocalAddressThatIsNoRegularFileFailsWithoutWaiting)
{
    const auto folder = juce::File(temporaryHome().string());
    // The temporary folder itself and a path that does not exist.
    std::vector<juce::File> places{folder, folder.getChildFile("missing.png")};
#ifndef _WIN32
    // A pipe, whose reader waits for a writer, and an endless device; Windows
    // has neither in its file system.
    const auto fifo = folder.getChildFile("tile.fifo");
    // A reader opening a FIFO waits for a writer. The download must fail here instead of waiting.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    places.push_back(fifo);
    // /dev/zero never ends, so reading it whole would never finish.
    places.push_back(juce::File("/dev/zero"));
#endif

    for (const auto& where : places)
    {
        // Reset before each place, so a call from the previous place cannot satisfy
        // waitForDelivery.
        delivery = {};
        auto download = start(juce::URL(where).toString(false));
        ASSERT_TRUE(waitForDelivery()) << where.getFullPathName();
        EXPECT_FALSE(delivery.success) << where.getFullPathName();
        EXPECT_TRUE(delivery.data.empty());
    }
#ifndef _WIN32
    fifo.deleteFile();
#endif
}

// One instance per case from brokenBodies(), each a body broken off or malformed by the server.
class AsyncDownloadOfABrokenBody : public AsyncDownloadTest, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(AsyncDownloadOfABrokenBody, FailsWithoutBytes)
{
    SKIP_BREAKS_THAT_WINE_HIDES(GetParam());
    server.setAnswer("/broken", GetParam().answer);
    auto download = start(address("/broken"));
    ASSERT_TRUE(waitForDelivery());
    EXPECT_FALSE(delivery.success);
    EXPECT_TRUE(delivery.data.empty());
}

INSTANTIATE_TEST_SUITE_P(Bodies, AsyncDownloadOfABrokenBody, ::testing::ValuesIn(brokenBodies()), CaseName());

TEST_F(AsyncDownloadTest, ABodyWithoutLengthEndsWithTheConnection)
{
    // The body has no announced length and ends when the server closes the connection.
    server.setAnswer("/whole", closeDelimited(generatedBody(100000)));
    auto download = start(address("/whole"));
    ASSERT_TRUE(waitForDelivery());
    EXPECT_TRUE(delivery.success);
    EXPECT_TRUE(delivery.data == generatedBody(100000));
}

TEST_F(AsyncDownloadTest, DestroyedWhileWaitingItStopsAtOnceAndCallsNothing)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server.setAnswer("/silent", silent);

    auto download = start(address("/silent"));
    // Waiting for the server to hold the request makes sure the download is inside its wait when
    // destroyed.
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 1; }, 5000));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    download.reset();
    // Destruction must return within 1 s even though the server never answers.
    EXPECT_LT(millisecondsSince(start), 1000.0);
    EXPECT_EQ(threadsLeft("AsyncDownload"), 0);
    // Pumping after destruction would run any callback already posted; none may arrive.
    pumpMessagesFor(200);
    EXPECT_FALSE(delivery.called);
}
} // namespace
