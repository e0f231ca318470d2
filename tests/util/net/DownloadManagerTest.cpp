// The download manager against the shared local server: identifiers and the
// queue, the request it sends, what counts as success, gzip, retries, pause,
// progress, cancelling, and that no thread outlives its download.

#include "util/net/DownloadManager.h"

#include "NetTestSupport.h"
#include "support/MessagePump.h"

#include <algorithm>
#ifndef _WIN32
#include <curl/curl.h>
#endif
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace
{
using namespace tarvo::test;
using tarvo::DownloadManager;
using tarvo::DownloadResult;

// Every download runs on a thread of this name. Tests count such threads to find any left behind.
const std::string threadName = "DownloadManager::Download";

/** Collects what the manager delivers, on the message thread. */
struct Deliveries
{
    DownloadManager::CompletionCallback completion()
    {
        // Results are appended in arrival order. Tests that start several downloads sort them by
        // downloadId before checking.
        return [this](DownloadResult result) { results.push_back(std::move(result)); };
    }

    DownloadManager::ProgressCallback progress()
    {
        return [this](juce::int64 done, juce::int64 total, juce::int64 delta) {
            // done is bytes so far, total is the expected size, and delta is bytes since the
            // previous report. A later test checks that done equals the running sum of the deltas.
            reports.push_back({done, total, delta});
        };
    }

    struct Report
    {
        juce::int64 done, total, delta;
    };

    std::vector<DownloadResult> results;
    std::vector<Report> reports;
};

class DownloadManagerTest : public NetTest
{
protected:
    ~DownloadManagerTest() override
    {
        // As members, manager would be destroyed only after delivered, whose callbacks it holds.
        // Resetting it here ends every download while delivered still exists.
        manager.reset();
        // No download of any test may leave its thread behind.
        EXPECT_EQ(threadsLeft(threadName), 0);
    }

    /** Runs the message loop until the given number of results arrived. */
    bool waitForResults(size_t count, int timeoutMs = 10000)
    {
        // Counts at least, not exactly, so a result that arrives late is not missed.
        return pumpMessagesUntil([&] { return delivered.results.size() >= count; }, timeoutMs);
    }

    /** The header lines of the request read for the target. */
    std::vector<std::string> headerLines(const std::string& target) const
    {
        for (const auto& request : server.receivedRequests())
            if (request.target == target)
            {
                // Copied, because the Windows branch removes lines before returning them.
                auto lines = request.headerLines;
#ifdef _WIN32
                // WinINet's own lines about caches and keeping the connection,
                // which differ between Windows versions.
                lines.erase(std::remove_if(lines.begin(), lines.end(),
                                           [](const std::string& line)
                                           {
                                               return line.rfind("Pragma:", 0) == 0 ||
                                                      line.rfind("Cache-Control:", 0) == 0 ||
                                                      line.rfind("Connection:", 0) == 0;
                                           }),
                            lines.end());
#endif
                return lines;
            }
        // Fails the test but still returns, so the caller's comparison simply sees an empty list.
        ADD_FAILURE() << "no request for " << target;
        return {};
    }

    /** The lines every request carries, then the given ones. */
    std::vector<std::string> requestLines(std::vector<std::string> own) const
    {
#ifdef _WIN32
        // WinINet adds Host and an agent line of "juce" on its own.
        std::vector<std::string> lines{"Host: 127.0.0.1:" + std::to_string(server.port()),
                                       "User-Agent: juce"};
#else
        // libcurl adds Host, its own agent with the running version, and Accept.
        std::vector<std::string> lines{
            "Host: 127.0.0.1:" + std::to_string(server.port()),
            std::string("User-Agent: curl/") + curl_version_info(CURLVERSION_NOW)->version, "Accept: */*"};
#endif
        // The own lines follow the default ones. Callers compare whole vectors, so the order must
        // match the order the request sends.
        lines.insert(lines.end(), own.begin(), own.end());
        return lines;
    }

    std::unique_ptr<DownloadManager> manager = std::make_unique<DownloadManager>(5000, 5000);
    Deliveries delivered;
};

TEST_F(DownloadManagerTest, IdentifiersCountFromOneAndResultsArriveOnTheMessageThread)
{
    server.setAnswer("/a", {200, "first"});
    server.setAnswer("/b", {200, "second"});

    // Starts true and is ANDed on every call, so one call off the message thread fails the check.
    bool onMessageThread = true;
    auto completion = [&](DownloadResult result)
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivered.results.push_back(std::move(result));
    };
    // Two overloads: one takes a juce::URL, the other a string address with empty post data.
    // Identifiers count 1, 2 in start order.
    EXPECT_EQ(manager->startAsyncDownload(juce::URL(address("/a")), completion), 1);
    EXPECT_EQ(manager->startAsyncDownload(address("/b"), {}, completion), 2);
    ASSERT_TRUE(waitForResults(2));

    // The two downloads run together and may finish in either order, so results are sorted by id
    // first.
    std::sort(delivered.results.begin(), delivered.results.end(),
              [](const auto& x, const auto& y) { return x.downloadId < y.downloadId; });
    EXPECT_EQ(delivered.results[0].downloadId, 1);
    EXPECT_EQ(bytesOf(delivered.results[0].data), "first");
    EXPECT_EQ(delivered.results[1].downloadId, 2);
    EXPECT_EQ(bytesOf(delivered.results[1].data), "second");
    for (const auto& result : delivered.results)
    {
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.httpCode, 200);
        EXPECT_EQ(result.attempts, 1);
    }
    EXPECT_TRUE(onMessageThread);
}

TEST_F(DownloadManagerTest, ALimitOfTwoRunsTwoAtATimeInQueueOrder)
{
    // Answers of different lengths, so that each start is well apart from
    // the next: d3 starts when d1 ends (0.6 s), d4 when d3 ends (0.9 s), d5
    // when d2 ends (2 s).
    const int delays[] = {600, 2000, 300, 1500, 300};
    for (int i = 1; i <= 5; ++i)
        server.setAnswer("/d" + std::to_string(i), {200, "d", delays[i - 1]});
    manager->setConcurrentDownloadLimit(2);

    for (int i = 1; i <= 5; ++i)
        manager->startAsyncDownload(juce::URL(address("/d" + std::to_string(i))), delivered.completion());

    // Two requests go out, and no third while they run.
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.requestCount() >= 2; }, 5000));
    // Pumping 250 ms more gives a third request time to appear if more than two were running.
    pumpMessagesFor(250);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(manager->getNumRunningDownloads(), 2);

    ASSERT_TRUE(waitForResults(5, 20000));
    auto order = server.requests();
    ASSERT_EQ(order.size(), 5u);
    // d1 and d2 may reach the server in either order; d3 to d5 must follow queue order.
    std::sort(order.begin(), order.begin() + 2); // the first two start together
    EXPECT_EQ(order, (std::vector<std::string>{"/d1", "/d2", "/d3", "/d4", "/d5"}));
    // Both counts fall to zero once every download has finished.
    EXPECT_EQ(manager->getNumDownloads(), 0);
    EXPECT_EQ(manager->getNumRunningDownloads(), 0);
}

TEST_F(DownloadManagerTest, AsksForGzipExactlyAsToldAndABlockingDownloadAlways)
{
    server.setAnswer("/h", {200, "h"});

    // The query only names the request. The answer for /h serves all four, since all succeed.
    manager->startAsyncDownload(juce::URL(address("/h?queued-gzip")), delivered.completion());
    ASSERT_TRUE(waitForResults(1));
    // This affects downloads started afterwards. The blocking downloads below still ask for gzip,
    // as their expected lines show.
    manager->setGzipDeflate(false);
    manager->startAsyncDownload(juce::URL(address("/h?queued-plain")), delivered.completion(), {},
                                "X-Token: 7");
    ASSERT_TRUE(waitForResults(2));
    EXPECT_TRUE(manager->blockingDownload(address("/h?blocking"), {}).ok);
    EXPECT_TRUE(manager->blockingDownload(juce::URL(address("/h?blocking-extra")), "X-Token: 8").ok);

    EXPECT_EQ(headerLines("/h?queued-gzip"), requestLines({"Accept-Encoding: gzip"}));
    EXPECT_EQ(headerLines("/h?queued-plain"), requestLines({"X-Token: 7"}));
    EXPECT_EQ(headerLines("/h?blocking"), requestLines({"Accept-Encoding: gzip"}));
    // Extra header lines come before the Accept-Encoding line.
    EXPECT_EQ(headerLines("/h?blocking-extra"), requestLines({"X-Token: 8", "Accept-Encoding: gzip"}));
}

TEST_F(DownloadManagerTest, PostDataGoesOutAsAPost)
{
    server.setAnswer("/form", {200, "thanks"});
    // The overload with a post data string makes the request a POST carrying that string as its
    // body.
    manager->startAsyncDownload(address("/form"), "name=value&x=1", delivered.completion());
    ASSERT_TRUE(waitForResults(1));
    const auto result = manager->blockingDownload(address("/form"), "second=2");

    const auto requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "name=value&x=1");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "second=2");
    EXPECT_TRUE(result.ok);
    // The result's URL carries the post data it was sent with.
    EXPECT_EQ(result.url.getPostData(), "second=2");
}

struct OutcomeCase
{
    const char* name;
    ScriptedAnswer answer;
    bool ok;
    std::string data;
    int httpCode;
};

// gtest finds this PrintTo through argument lookup and prints the case's name instead of a byte
// dump of the struct.
void PrintTo(const OutcomeCase& outcome, std::ostream* out)
{
    *out << outcome.name;
}

ScriptedAnswer gzipAnswer(int status, const std::string& text)
{
    // The packed text is sent with a Content-Encoding: gzip line.
    ScriptedAnswer answer{status, gzipped(text)};
    answer.headers = {"Content-Encoding: gzip"};
    return answer;
}

ScriptedAnswer chunkedAnswer(int status, const std::string& body)
{
    // Sent in chunks of 7 bytes, so no length is known in advance.
    ScriptedAnswer answer{status, body};
    answer.chunked = true;
    answer.pieceBytes = 7;
    return answer;
}

// Announces length bytes but sends only body.
ScriptedAnswer announcing(std::int64_t length, const std::string& body)
{
    ScriptedAnswer answer{200, body};
    answer.announcedLength = length;
    return answer;
}

class DownloadOutcome : public DownloadManagerTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(DownloadOutcome, OkOnlyForAWholeBodyWithStatus200)
{
    server.setAnswer("/r", GetParam().answer);
    manager->startAsyncDownload(juce::URL(address("/r")), delivered.completion());
    ASSERT_TRUE(waitForResults(1));
    const auto& result = delivered.results[0];
    EXPECT_EQ(result.ok, GetParam().ok);
    EXPECT_EQ(result.httpCode, GetParam().httpCode);
    EXPECT_TRUE(bytesOf(result.data) == GetParam().data) << bytesOf(result.data).size() << " bytes";
    // One attempt even where ok is false: the default settings retry none of these outcomes.
    EXPECT_EQ(result.attempts, 1);

    // A blocking download makes the same attempt.
    const auto blocking = manager->blockingDownload(juce::URL(address("/r")));
    EXPECT_EQ(blocking.ok, GetParam().ok);
    EXPECT_TRUE(bytesOf(blocking.data) == GetParam().data);
}

// 45 characters of text followed by 3000 dots.
const std::string text = "The quick brown fox jumps over the lazy dog. " + std::string(3000, '.');

// ok needs status 200 and a non-empty body that arrived whole. A non-200 keeps its body, and a
// gzip body under a 404 is left packed. ShorterThanAnnounced announces 5000 bytes and sends 1000.
INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadOutcome,
    ::testing::Values(OutcomeCase{"Plain200", {200, text}, true, text, 200},
                      OutcomeCase{"Plain404KeepsTheBody", {404, "missing"}, false, "missing", 404},
                      OutcomeCase{"Gzip200IsUnpacked", gzipAnswer(200, text), true, text, 200},
                      OutcomeCase{"Gzip404StaysPacked", gzipAnswer(404, text), false, gzipped(text), 404},
                      OutcomeCase{"NoLength200", chunkedAnswer(200, text), true, text, 200},
                      OutcomeCase{"NoLength500", chunkedAnswer(500, text), false, text, 500},
                      OutcomeCase{"EmptyBody", {200, ""}, false, "", 200},
                      OutcomeCase{"EmptyBodyWithoutLength", chunkedAnswer(200, ""), false, "", 200},
                      OutcomeCase{"ShorterThanAnnounced", announcing(5000, text.substr(0, 1000)), false,
                                  text.substr(0, 1000), 200}),
    CaseName());

/** The bytes with one of them changed, counted from the end. */
std::string changedFromEnd(std::string bytes, size_t fromEnd)
{
    // XOR with a nonzero mask always changes the byte. fromEnd = 1 is the last byte.
    bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x5a);
    return bytes;
}

struct GzipCase
{
    const char* name;
    std::string sent; // the body as sent, with "Content-Encoding: gzip"
    bool ok;
    std::string data; // unpacked when ok; the body as it came otherwise
};

void PrintTo(const GzipCase& gzip, std::ostream* out)
{
    *out << gzip.name;
}

class GzipBody : public DownloadManagerTest, public ::testing::WithParamInterface<GzipCase>
{
};

// A gzip body counts only when it is whole and checks out: its magic, its
// end, and the trailer's checksum and length. Anything else is a failed
// attempt (and is tried again), whose data is the body as it came.
TEST_P(GzipBody, UnpacksOnlyAWholeStreamWhoseTrailerChecksOut)
{
    server.setAnswer("/g", sentAsGzip(GetParam().sent));
    // With a retry limit of 1, a failed body is fetched twice, hence the attempts of 2 for failing
    // cases.
    manager->setRetryLimit(1);
    manager->startAsyncDownload(juce::URL(address("/g")), delivered.completion());
    ASSERT_TRUE(waitForResults(1));
    const auto& result = delivered.results[0];
    EXPECT_EQ(result.ok, GetParam().ok);
    EXPECT_EQ(result.httpCode, 200);
    EXPECT_TRUE(bytesOf(result.data) == GetParam().data) << bytesOf(result.data).size() << " bytes";
    EXPECT_EQ(result.attempts, GetParam().ok ? 1 : 2);

    const auto blocking = manager->blockingDownload(juce::URL(address("/g")));
    EXPECT_EQ(blocking.ok, GetParam().ok);
    EXPECT_TRUE(bytesOf(blocking.data) == GetParam().data);
}

const std::string packedText = gzipped(text);

// A gzip trailer is a 4-byte CRC-32 followed by a 4-byte length. Changing the byte 8 from the end
// breaks the checksum, and 4 from the end breaks the length. ZlibInsteadOfGzip drops the 10 bytes
// of the gzip header's fixed part and puts two other bytes in front. Two members one after the
// other unpack to the joined texts.
INSTANTIATE_TEST_SUITE_P(
    Bodies, GzipBody,
    ::testing::Values(
        GzipCase{"Whole", packedText, true, text},
        GzipCase{"TwoMembersOneAfterTheOther", packedText + gzipped("and more"), true, text + "and more"},
        GzipCase{"NotGzipAtAll", text, false, text},
        GzipCase{"ZlibInsteadOfGzip", "\x78\x9c" + packedText.substr(10), false,
                 "\x78\x9c" + packedText.substr(10)},
        GzipCase{"WrongChecksum", changedFromEnd(packedText, 8), false, changedFromEnd(packedText, 8)},
        GzipCase{"WrongLength", changedFromEnd(packedText, 4), false, changedFromEnd(packedText, 4)},
        GzipCase{"WithoutTrailer", packedText.substr(0, packedText.size() - 8), false,
                 packedText.substr(0, packedText.size() - 8)},
        GzipCase{"CutShort", packedText.substr(0, packedText.size() / 2), false,
                 packedText.substr(0, packedText.size() / 2)},
        GzipCase{"TrailingBytes", packedText + "junk", false, packedText + "junk"},
        GzipCase{"Empty", "", false, ""}),
    CaseName());

class BrokenBody : public DownloadManagerTest, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenBody, IsAFailedAttemptThatKeepsWhatCame)
{
    SKIP_BREAKS_THAT_WINE_HIDES(GetParam());
    server.setAnswer("/b", GetParam().answer);
    // One retry, so each broken body is tried twice.
    manager->setRetryLimit(1);
    manager->startAsyncDownload(juce::URL(address("/b")), delivered.completion());
    ASSERT_TRUE(waitForResults(1));

    // The asynchronous result and a blocking download of the same answer are checked alike.
    for (const auto& result : {delivered.results[0], manager->blockingDownload(juce::URL(address("/b")))})
    {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.attempts, 2);
        const auto data = bytesOf(result.data);
        const auto& sent = GetParam().answer.body;
        // What is kept is a strict prefix of what was sent.
        EXPECT_LT(data.size(), sent.size());
        EXPECT_TRUE(sent.compare(0, data.size(), data) == 0) << "not the start of the body";
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, BrokenBody, ::testing::ValuesIn(brokenBodies()), CaseName());

TEST_F(DownloadManagerTest, ABodyWithoutLengthEndsWithTheConnection)
{
    // No length is announced; the body ends when the connection closes.
    server.setAnswer("/n", closeDelimited(text));
    const auto result = manager->blockingDownload(juce::URL(address("/n")));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(bytesOf(result.data) == text);
}

TEST_F(DownloadManagerTest, AGzipBombFailsAtTheBoundInsteadOfFillingMemory)
{
    // 64 MiB of zeros pack into about 64 KiB.
    server.setAnswer("/bomb", gzipAnswer(200, std::string(64 * 1024 * 1024, '\0')));
    // The unpacked data must stop at 4 MiB, although 64 MiB would come out.
    manager->setMaximumDataSize(4 * 1024 * 1024);
    manager->startAsyncDownload(juce::URL(address("/bomb")), delivered.completion());
    ASSERT_TRUE(waitForResults(1, 20000));
    EXPECT_FALSE(delivered.results[0].ok);
    EXPECT_LE(delivered.results[0].data.getSize(), 4u * 1024 * 1024);

    // A body announced above the bound is not fetched at all.
    ScriptedAnswer large;
    // 8 MiB is announced, above the 4 MiB bound, so nothing of the body is kept.
    large.generatedBytes = 8 * 1024 * 1024;
    server.setAnswer("/large", large);
    const auto result = manager->blockingDownload(juce::URL(address("/large")));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.data.getSize(), 0u);
}

TEST_F(DownloadManagerTest, RetriesAFailingServerWithTheDelayAfterEachAttempt)
{
    server.setAnswer("/fail", {500, "no"});
    // A retry limit of 2 means three attempts in all, each reaching the server.
    manager->setRetryLimit(2);
    // The delay is in seconds: three attempts, each followed by a delay, take at least 3 × 200 =
    // 600 ms.
    manager->setRetryDelay(0.2);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager->startAsyncDownload(juce::URL(address("/fail")), delivered.completion());
    ASSERT_TRUE(waitForResults(1));
    const auto elapsed = millisecondsSince(start);

    EXPECT_EQ(delivered.results[0].attempts, 3);
    EXPECT_FALSE(delivered.results[0].ok);
    EXPECT_EQ(delivered.results[0].httpCode, 500);
    EXPECT_EQ(server.requestCount(), 3u);
    // Three delays: also the one after the last attempt.
    EXPECT_GE(elapsed, 600.0);
}

TEST_F(DownloadManagerTest, APauseFailsTheRunningAttemptAndTheResultComesWhenItIsLifted)
{
    ScriptedAnswer slow;
    slow.generatedBytes = 200000;
    // 100 pieces of 2000 bytes, 20 ms apart, take about 2 s in all, so the pause falls in the
    // middle of the body.
    slow.pieceBytes = 2000;
    slow.pieceDelayMs = 20;
    server.setAnswer("/slow", slow);
    // An interval of 0 reports after every block.
    manager->setProgressInterval(0);

    manager->startAsyncDownload(juce::URL(address("/slow")), delivered.completion(), delivered.progress());
    // The first report shows that the attempt is receiving bytes.
    ASSERT_TRUE(pumpMessagesUntil([&] { return !delivered.reports.empty(); }, 10000));
    manager->setPause(true);

    // Held while paused, however long.
    pumpMessagesFor(1200);
    EXPECT_TRUE(delivered.results.empty());

    manager->setPause(false);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_FALSE(delivered.results[0].ok);
    // The paused attempt is not repeated. There is one attempt, it is not ok, and it has fewer
    // bytes than the body.
    EXPECT_EQ(delivered.results[0].attempts, 1);
    EXPECT_LT(delivered.results[0].data.getSize(), slow.generatedBytes);
}

TEST_F(DownloadManagerTest, ProgressComesAtMostOncePerIntervalPlusOnceAtTheEnd)
{
    ScriptedAnswer answer;
    answer.generatedBytes = 1000000;
    server.setAnswer("/p", answer);
    ScriptedAnswer unannounced{200, std::string(50000, 'u')};
    unannounced.chunked = true;
    server.setAnswer("/u", unannounced);
    // An interval longer than the whole download leaves only the final report.
    manager->setProgressInterval(60000);
    // A million bytes in blocks of 10000 make 100 blocks, but only one report may come.
    manager->setDownloadBlockSize(10000);

    manager->startAsyncDownload(juce::URL(address("/p")), delivered.completion(), delivered.progress());
    ASSERT_TRUE(waitForResults(1));
    // Pumping a little longer delivers any report posted around the result before counting.
    pumpMessagesFor(20);
    ASSERT_EQ(delivered.reports.size(), 1u);
    EXPECT_EQ(delivered.reports[0].done, 1000000);
    EXPECT_EQ(delivered.reports[0].total, 1000000);
    // With no earlier report, the delta is the whole body.
    EXPECT_EQ(delivered.reports[0].delta, 1000000);

    delivered.reports.clear();
    manager->startAsyncDownload(juce::URL(address("/u")), delivered.completion(), delivered.progress());
    ASSERT_TRUE(waitForResults(2));
    pumpMessagesFor(20);
    ASSERT_EQ(delivered.reports.size(), 1u);
    // A body of unknown length reports its total as the largest int64.
    EXPECT_EQ(delivered.reports[0].total, std::numeric_limits<juce::int64>::max());

    // Nothing for an attempt that got no bytes.
    server.setAnswer("/nothing", {200, ""});
    delivered.reports.clear();
    manager->startAsyncDownload(juce::URL(address("/nothing")), delivered.completion(), delivered.progress());
    ASSERT_TRUE(waitForResults(3));
    pumpMessagesFor(20);
    EXPECT_TRUE(delivered.reports.empty());
}

TEST_F(DownloadManagerTest, ProgressWithAZeroIntervalAddsUpToTheBody)
{
    ScriptedAnswer answer;
    answer.generatedBytes = 300000;
    server.setAnswer("/p", answer);
    manager->setProgressInterval(0);
    // 300000 bytes in blocks of 20000 make 15 blocks, hence at least 15 reports at interval 0.
    manager->setDownloadBlockSize(20000);

    manager->startAsyncDownload(juce::URL(address("/p")), delivered.completion(), delivered.progress());
    ASSERT_TRUE(waitForResults(1));
    pumpMessagesFor(20);
    ASSERT_GE(delivered.reports.size(), 15u);
    juce::int64 sum = 0;
    for (const auto& report : delivered.reports)
    {
        EXPECT_GT(report.delta, 0);
        sum += report.delta;
        // done must equal the running sum of the deltas.
        EXPECT_EQ(report.done, sum);
    }
    EXPECT_EQ(sum, 300000);
}

TEST_F(DownloadManagerTest, ACancelAfterTheResultWasPostedDeliversNothingAndFreesItsPlace)
{
    server.setAnswer("/done", {200, "done"});
    server.setAnswer("/next", {200, "next"});
    // A limit of 1 makes /next wait until /done has finished.
    manager->setConcurrentDownloadLimit(1);

    const auto id = manager->startAsyncDownload(juce::URL(address("/done")), delivered.completion());
    manager->startAsyncDownload(juce::URL(address("/next")), delivered.completion());

    // The message loop does not run: the first download's thread ends and
    // its result waits in the queue of posted jobs.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    // Waits for both conditions: the request reached the server and no download thread remains.
    while ((server.requestCount() == 0 || countThreadsNamed(threadName) > 0) &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(5);
    ASSERT_EQ(threadsLeft(threadName), 0);

    // The result is already posted but not yet delivered. Cancelling must drop it and let /next
    // take the freed place.
    manager->cancelDownload(id);
    ASSERT_TRUE(waitForResults(1));
    pumpMessagesFor(50);
    ASSERT_EQ(delivered.results.size(), 1u);
    // Only /next arrives; the cancelled result never does.
    EXPECT_EQ(bytesOf(delivered.results[0].data), "next");
    EXPECT_EQ(manager->getNumRunningDownloads(), 0);
}

TEST_F(DownloadManagerTest, QueueFinishedIsCalledOnceWhenTheLastDownloadGoes)
{
    server.setAnswer("/q", {200, "q"});
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server.setAnswer("/silent", silent);
    int finishedCalls = 0;
    manager->setQueueFinishedCallback([&] { ++finishedCalls; });

    // The last one finishes.
    manager->startAsyncDownload(juce::URL(address("/q")), delivered.completion());
    manager->startAsyncDownload(juce::URL(address("/q")), delivered.completion());
    ASSERT_TRUE(waitForResults(2));
    pumpMessagesFor(20);
    // Two downloads finish, but the callback comes once, when the last one goes.
    EXPECT_EQ(finishedCalls, 1);

    // The last one is cancelled.
    const auto first = manager->startAsyncDownload(juce::URL(address("/q")), delivered.completion());
    const auto second = manager->startAsyncDownload(juce::URL(address("/silent")), delivered.completion());
    ASSERT_TRUE(waitForResults(3));
    // /silent still runs, so the queue is not finished after the third result.
    EXPECT_EQ(finishedCalls, 1);
    manager->cancelDownload(first); // already gone: changes nothing
    EXPECT_EQ(finishedCalls, 1);
    manager->cancelDownload(second);
    // Cancelling the last download calls the callback at once, with no message pumping.
    EXPECT_EQ(finishedCalls, 2);

    // Everything is cancelled at once.
    manager->startAsyncDownload(juce::URL(address("/silent")), delivered.completion());
    manager->startAsyncDownload(juce::URL(address("/silent")), delivered.completion());
    // Cancelling everything at once does not call the callback, so the count stays 2.
    manager->cancelAllDownloads();
    pumpMessagesFor(50);
    EXPECT_EQ(finishedCalls, 2);
}

TEST_F(DownloadManagerTest, CancellingAtRandomMomentsLeavesNoThreadAndCallsNothing)
{
    ScriptedAnswer slow;
    slow.generatedBytes = 300000;
    slow.pieceBytes = 10000;
    slow.pieceDelayMs = 10;
    server.setAnswer("/slow", slow);
    manager->setConcurrentDownloadLimit(8);
    manager->setProgressInterval(0);

    // Every call, with the download it came for and whether it was cancelled by then.
    std::vector<int> cancelled;
    int lateCalls = 0;
    auto isCancelled = [&](int id)
    { return std::find(cancelled.begin(), cancelled.end(), id) != cancelled.end(); };

    std::vector<int> ids;
    for (int i = 0; i < 20; ++i)
    {
        // The id is known only after startAsyncDownload returns, yet the callbacks are created
        // before that. They share this pointer and read the real id when they run.
        auto id = std::make_shared<int>(0);
        *id = manager->startAsyncDownload(
            juce::URL(address("/slow")), [&, id](DownloadResult) { lateCalls += isCancelled(*id) ? 1 : 0; },
            [&, id](juce::int64, juce::int64, juce::int64) { lateCalls += isCancelled(*id) ? 1 : 0; });
        ids.push_back(*id);
    }

    std::mt19937 random(20261213);
    // Cancelled in random order, with 0 to 39 ms of pumping before each cancel, so cancels hit
    // downloads at different stages.
    std::shuffle(ids.begin(), ids.end(), random);
    for (const auto id : ids)
    {
        pumpMessagesFor(static_cast<int>(random() % 40));
        manager->cancelDownload(id);
        cancelled.push_back(id);
    }
    // Every download is gone and no thread is left the moment the last cancel returns.
    EXPECT_EQ(manager->getNumDownloads(), 0);
    EXPECT_EQ(manager->getNumRunningDownloads(), 0);
    EXPECT_EQ(threadsLeft(threadName), 0);

    pumpMessagesFor(300);
    // A call counts as late only if its download was cancelled before the call ran.
    EXPECT_EQ(lateCalls, 0);
}

TEST_F(DownloadManagerTest, DestroyingTheManagerWithDownloadsInFlightStopsThemAtOnce)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server.setAnswer("/silent", silent);
    ScriptedAnswer slow;
    slow.generatedBytes = 10000000;
    slow.pieceBytes = 1000;
    slow.pieceDelayMs = 20;
    server.setAnswer("/slow", slow);
    manager->setProgressInterval(0);
    // Five retries, so no download ends before the manager is destroyed.
    manager->setRetryLimit(5);

    for (int i = 0; i < 5; ++i)
    {
        manager->startAsyncDownload(juce::URL(address("/silent")), delivered.completion(),
                                    delivered.progress());
        manager->startAsyncDownload(juce::URL(address("/slow")), delivered.completion(),
                                    delivered.progress());
    }
    // Waits until all ten requests reached the server and at least one progress report came, so
    // both kinds of download are mid-transfer.
    ASSERT_TRUE(
        pumpMessagesUntil([&] { return server.requestCount() == 10 && !delivered.reports.empty(); }, 10000));
    // All ten run at once under the manager's default limit.
    EXPECT_EQ(countThreadsNamed(threadName), 10);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager.reset();
    EXPECT_LT(millisecondsSince(start), 2500.0) << "well within the shutdown time-out of 5 s";
    EXPECT_EQ(threadsLeft(threadName), 0);

    // A snapshot of the report count. Nothing may be added after destruction, not even reports
    // already under way.
    const auto reports = delivered.reports.size();
    pumpMessagesFor(300);
    EXPECT_TRUE(delivered.results.empty());
    EXPECT_EQ(delivered.reports.size(), reports);
}

TEST_F(DownloadManagerTest, ACallbackMayDestroyTheManager)
{
    server.setAnswer("/a", {200, "a"});
    manager->setQueueFinishedCallback([] {});
    manager->startAsyncDownload(juce::URL(address("/a")),
                                [this](DownloadResult result)
                                {
                                    delivered.results.push_back(std::move(result));
                                    // The completion destroys the manager that is calling it. The
                                    // manager must cope with this without touching itself
                                    // afterwards.
                                    manager.reset();
                                });
    ASSERT_TRUE(waitForResults(1));
    // The fixture's destructor then finds no manager to reset.
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(bytesOf(delivered.results[0].data), "a");
}
} // namespace
