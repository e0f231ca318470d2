// A name server that does not answer must not hold up whoever ends a
// transfer: cancelling, timing out or destroying one during a stalled lookup
// returns long before the lookup's 5 s are over. Each test runs in a child
// process whose lookups of names under "stall.test" stall (SlowLookup.h).

#include "NetTestSupport.h"
#include "support/MessagePump.h"
#include "support/SlowLookup.h"
#include "util/net/AsyncDownload.h"
#include "util/net/DownloadManager.h"
#include "util/net/HttpTransfer.h"

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>

namespace
{
using namespace tarvo::test;
using tarvo::AsyncDownload;
using tarvo::DownloadManager;
using tarvo::DownloadResult;
using tarvo::HttpRequest;
using tarvo::HttpTransfer;

/** Well within the lookup's stall of 5 s, also under the sanitizers on a busy machine. */
constexpr double promptMs = 2000.0;

/** An address whose lookup stalls; the port is never reached. */
juce::String stalledAddress(const std::string& host)
{
    return juce::String("http://") + host + ":8080/tile.png";
}

double millisecondsSince(double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

struct EndCase
{
    const char* name;
    int connectTimeoutMs; // 0: the transfer is cancelled instead
};

void PrintTo(const EndCase& end, std::ostream* out)
{
    *out << end.name;
}

class TransferEndingDuringALookup : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(TransferEndingDuringALookup, DoesNotWaitForTheLookup)
{
    if (!runsWithSlowLookups())
        return;

    const auto host = stalledHostName();
    HttpRequest request{stalledAddress(host)};
    request.connectTimeoutMs = GetParam().connectTimeoutMs;
    auto transfer = std::make_unique<HttpTransfer>(request);

    std::atomic<bool> connected{true};
    double connectEnded = 0.0;
    std::thread reader(
        [&]
        {
            connected = transfer->connect();
            connectEnded = juce::Time::getMillisecondCounterHiRes();
        });
    ASSERT_TRUE(waitForStalledLookups(host));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    if (GetParam().connectTimeoutMs == 0)
        transfer->cancel();
    reader.join();
    transfer.reset();
    const auto ended = juce::Time::getMillisecondCounterHiRes();

    EXPECT_FALSE(connected);
    EXPECT_LT(ended - start, promptMs);
    EXPECT_LT(ended - connectEnded, promptMs) << "the transfer's destruction waited";
}

INSTANTIATE_TEST_SUITE_P(Ends, TransferEndingDuringALookup,
                         ::testing::Values(EndCase{"Cancelled", 0}, EndCase{"TimedOut", 300}), CaseName());

TEST(AsyncDownloadDuringALookup, IsDestroyedAtOnceAndCallsNothing)
{
    if (!runsWithSlowLookups())
        return;

    const auto host = stalledHostName();
    bool called = false;
    auto download = std::make_unique<AsyncDownload>(
        stalledAddress(host), [&](AsyncDownload&, juce::MemoryBlock, bool) { called = true; });
    ASSERT_TRUE(waitForStalledLookups(host));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    download.reset();
    EXPECT_LT(millisecondsSince(start), promptMs);
    pumpMessagesFor(200);
    EXPECT_FALSE(called);
}

TEST(DownloadManagerDuringALookup, CancelAndDestructionDoNotWaitForTheLookup)
{
    if (!runsWithSlowLookups())
        return;

    int results = 0;
    auto manager = std::make_unique<DownloadManager>(10000, 10000);
    const auto cancelledHost = stalledHostName();
    const auto id = manager->startAsyncDownload(juce::URL(stalledAddress(cancelledHost)),
                                                [&](DownloadResult) { ++results; });
    const auto leftHost = stalledHostName();
    manager->startAsyncDownload(juce::URL(stalledAddress(leftHost)), [&](DownloadResult) { ++results; });
    ASSERT_TRUE(waitForStalledLookups(cancelledHost));
    ASSERT_TRUE(waitForStalledLookups(leftHost));

    auto start = juce::Time::getMillisecondCounterHiRes();
    manager->cancelDownload(id);
    EXPECT_LT(millisecondsSince(start), promptMs) << "cancelling";

    start = juce::Time::getMillisecondCounterHiRes();
    manager.reset();
    EXPECT_LT(millisecondsSince(start), promptMs) << "destroying the manager";
    pumpMessagesFor(200);
    EXPECT_EQ(results, 0);
}
} // namespace
