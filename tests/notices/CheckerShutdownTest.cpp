// Closing editors while their checks run: the destructor returns promptly,
// the editor is never called afterwards, no hand-over deadlocks, and no
// thread outlives its checker.

#include "NoticeFixture.h"
#include "notices/NewsChecker.h"
#include "notices/UpdateChecker.h"
#include "support/MessagePump.h"
#include "support/SlowLookup.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using namespace tarvo::test;
using tarvo::NewsChecker;
using tarvo::UpdateChecker;

const std::string newerVersionFeed =
    "<versions><plugin name=\"Cambrel\" num=\"1.1.0\" url=\"https://velquist.example/1.1\"/></versions>";
const std::string unreadArticleFeed =
    "<rss><channel><item><link>https://velquist.example/news/2</link></item></channel></rss>";

/** Both checkers, made and destroyed as the editor does. */
struct EditorChecks
{
    explicit EditorChecks(RecordingReceiver& receiver)
        : update(std::make_unique<UpdateChecker>(receiver, quickStartMs))
        , news(std::make_unique<NewsChecker>(receiver, quickStartMs))
    {
    }

    std::unique_ptr<UpdateChecker> update;
    std::unique_ptr<NewsChecker> news;
};

class CheckerShutdownTest : public NoticeTest
{
protected:
    void SetUp() override
    {
        NoticeTest::SetUp();
        processor.getSettings()->setValue("readNews", "https://velquist.example/news/1");
    }

    /** Destroys the checkers and gives the time that took in milliseconds.
        A destructor that deadlocks ends the test program after 10 s with a
        message, instead of hanging until the test runner gives up. */
    template <typename Checkers> static double timeToDestroy(Checkers& checkers)
    {
        std::atomic<bool> done{false};
        std::thread watchdog(
            [&done]
            {
                for (int waited = 0; waited < 10000 && !done; waited += 10)
                    juce::Thread::sleep(10);
                if (!done)
                {
                    std::fputs("\nA checker's destructor did not return within 10 s: deadlock\n", stderr);
                    std::_Exit(EXIT_FAILURE);
                }
            });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        checkers.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        done = true;
        watchdog.join();
        return elapsed;
    }
};

TEST_F(CheckerShutdownTest, ClosingWhileTheServerDelaysItsAnswerReturnsWithinASecond)
{
    server.setAnswer("/version.xml", {200, newerVersionFeed, 10000});
    server.setAnswer("/feed/", {200, unreadArticleFeed, 10000});

    auto checks = std::make_unique<EditorChecks>(receiver);
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 2; }, 5000));
    pumpMessagesFor(50);
    EXPECT_EQ(countThreadsNamed("Update"), 1);
    EXPECT_EQ(countThreadsNamed("News"), 1);

    EXPECT_LT(timeToDestroy(checks), 1000.0);
    EXPECT_EQ(countThreadsNamed("Update") + countThreadsNamed("News"), 0);

    pumpMessagesFor(300);
    EXPECT_TRUE(receiver.updates().isEmpty());
    EXPECT_TRUE(receiver.news().isEmpty());
    EXPECT_FALSE(hasSetting("Cambrel_lastUpdateCheck"));
    EXPECT_FALSE(hasSetting("lastNewsCheck"));
}

TEST_F(CheckerShutdownTest, ClosingWhileTheServerNeverAnswersReturnsWithinASecond)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server.setAnswer("/version.xml", silent);
    server.setAnswer("/feed/", silent);

    auto checks = std::make_unique<EditorChecks>(receiver);
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 2; }, 5000));
    EXPECT_LT(timeToDestroy(checks), 1000.0);
}

TEST_F(CheckerShutdownTest, ClosingWhileTheNameLookupStallsReturnsWithinTwoSeconds)
{
    // A name server that does not answer for 5 s: the close must not wait
    // for it, with a margin that holds on a busy machine.
    if (!runsWithSlowLookups())
        return;
    const auto host = stalledHostName();
    pointChecksAt("https://" + host);

    auto checks = std::make_unique<EditorChecks>(receiver);
    ASSERT_TRUE(waitForStalledLookups(host, 2));
    // The threads count no more here: libcurl's lookup threads, left to end
    // by themselves, carry the names of the threads that started them.
    EXPECT_LT(timeToDestroy(checks), 2000.0);

    pumpMessagesFor(200);
    EXPECT_TRUE(receiver.updates().isEmpty());
    EXPECT_TRUE(receiver.news().isEmpty());
}

TEST_F(CheckerShutdownTest, ClosingWhileTheUpdateWaitsForTheMessageThreadGivesUpTheHandOver)
{
    // The short delay lets the test stop dispatching before the answer comes.
    server.setAnswer("/version.xml", {200, newerVersionFeed, 100});

    auto checker = std::make_unique<UpdateChecker>(receiver, quickStartMs);
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 1; }, 5000));

    // The message thread stops dispatching, as it does while the host closes
    // the editor: the check reads the answer and then waits for the lock.
    juce::Thread::sleep(400);
    EXPECT_LT(timeToDestroy(checker), 1000.0);

    pumpMessagesFor(200);
    EXPECT_TRUE(receiver.updates().isEmpty());
    // The find is kept, so the next editor shows it.
    EXPECT_EQ(setting("Cambrel_updateUrl"), juce::String("https://velquist.example/1.1"));
}

TEST_F(CheckerShutdownTest, ClosingBeforeTheNewsIsDeliveredDropsTheHandOver)
{
    server.setAnswer("/feed/", {200, unreadArticleFeed, 100});

    auto checker = std::make_unique<NewsChecker>(receiver, quickStartMs);
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 1; }, 5000));
    juce::Thread::sleep(400); // the check ends and posts its hand-over, which is not dispatched yet
    checker.reset();

    pumpMessagesFor(200);
    EXPECT_TRUE(receiver.news().isEmpty());
    EXPECT_EQ(setting("newsUrl"), juce::String("https://velquist.example/news/2"));
}

TEST_F(CheckerShutdownTest, ClosingBeforeTheDelayEndsMakesNoRequest)
{
    server.setAnswer("/version.xml", {200, newerVersionFeed});
    server.setAnswer("/feed/", {200, unreadArticleFeed});
    {
        UpdateChecker update(receiver, 200);
        NewsChecker news(receiver, 200);
        pumpMessagesFor(50);
    }
    pumpMessagesFor(400);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CheckerShutdownTest, ReopeningTwentyTimesWhileChecksRunLeavesNoThreadBehind)
{
    // Answers that arrive while some editors are still open, so that the
    // closes land in every phase: waiting, fetching, handing over, done.
    server.setAnswer("/version.xml", {200, newerVersionFeed, 60});
    server.setAnswer("/feed/", {200, unreadArticleFeed, 60});

    double slowestClose = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        // Each opening checks again: nothing found so far is remembered.
        {
            const auto settings = processor.getSettings();
            settings->removeValue("Cambrel_updateUrl");
            settings->removeValue("Cambrel_lastUpdateCheck");
            settings->removeValue("newsUrl");
            settings->removeValue("lastNewsCheck");
        }
        auto checks = std::make_unique<EditorChecks>(receiver);
        pumpMessagesFor((i % 5) * 30);
        slowestClose = std::max(slowestClose, timeToDestroy(checks));
    }

    EXPECT_LT(slowestClose, 1000.0);
    EXPECT_EQ(countThreadsNamed("Update"), 0);
    EXPECT_EQ(countThreadsNamed("News"), 0);
    EXPECT_GT(server.requestCount(), 0u);
    EXPECT_FALSE(receiver.sawUnsafeCall());
}
} // namespace
