// Calls moved between threads: where and when each callable runs, and that
// the objects behind them go away on their own.

#include "support/MessagePump.h"
#include "util/threads/BackgroundCaller.h"
#include "util/threads/DelayedLambdaHelper.h"
#include "util/threads/MainThreadCall.h"

#include <atomic>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <thread>

namespace
{
using tarvo::test::pumpMessagesUntil;

/** Counts live instances of itself; copies count too. */
struct LiveCounter
{
    // Atomic because copies held by callables may be destroyed on a background thread while the
    // test thread reads the count.
    static inline std::atomic<int> alive{0};
    LiveCounter() { ++alive; }
    LiveCounter(const LiveCounter&) { ++alive; }
    ~LiveCounter()
    {
        // Only the destructor that brings the count to zero records where it ran and whether the
        // body had finished. Earlier destructors record nothing.
        if (--alive == 0)
        {
            lastOneWentOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            // returnedFlag is null except in the test that sets it, and then
            // lastOneWentAfterReturn is left false.
            const auto* flag = returnedFlag.load();
            lastOneWentAfterReturn = flag != nullptr && flag->load();
        }
    }
    static inline std::atomic<bool> lastOneWentOnMessageThread{false};
    static inline std::atomic<bool> lastOneWentAfterReturn{false};
    // Points at a flag the callable sets when its body ends. It is atomic because whichever thread
    // destroys the last copy reads it.
    static inline std::atomic<std::atomic<bool>*> returnedFlag{nullptr};
};

TEST(DelayedLambda, WithDelayZeroRunsFromTheTimerAfterTheCallReturned)
{
    bool ran = false;
    bool returned = false;
    bool ranAfterReturn = false;
    // With a delay of 0 the lambda still must not run inline. ran is false right after the call,
    // and ranAfterReturn shows the lambda saw returned already set.
    tarvo::delayedLambda(
        [&]
        {
            ran = true;
            ranAfterReturn = returned;
            EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        },
        0);
    returned = true;
    EXPECT_FALSE(ran);
    ASSERT_TRUE(pumpMessagesUntil([&] { return ran; }));
    EXPECT_TRUE(ranAfterReturn);
}

TEST(DelayedLambda, RunsExactlyOnceAndReleasesItsCallable)
{
    int runs = 0;
    {
        LiveCounter counter;
        // counter is copied into the lambda. Once this block closes, that copy is the only live
        // counter, so alive must be 1.
        tarvo::delayedLambda([&runs, counter] { ++runs; }, 5);
    }
    EXPECT_EQ(LiveCounter::alive, 1);
    ASSERT_TRUE(pumpMessagesUntil([&] { return runs > 0; }));
    // Pumping 60 ms more gives any repeat run a chance to show before runs is checked.
    tarvo::test::pumpMessagesFor(60);
    EXPECT_EQ(runs, 1);
    // alive reaching 0 shows the stored callable, and the counter copy it holds, was destroyed
    // after it ran.
    EXPECT_EQ(LiveCounter::alive, 0);
}

TEST(CallInBackground, TwoCallsRunOnTwoThreadsAtTheSameTime)
{
    // Each waits for the other: only possible when both run at once.
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    std::thread::id first, second;
    // Each call records its thread id and then spins until both calls have arrived. The 5 s
    // deadline keeps a call whose partner never comes from spinning forever.
    auto meet = [&](std::thread::id& id)
    {
        id = std::this_thread::get_id();
        ++arrived;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (arrived < 2 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ++finished;
    };
    // Both callables capture token. Its use_count falling back to 1 shows every caller object
    // released its copy.
    auto token = std::make_shared<int>();
    tarvo::callInBackground([&, token] { meet(first); });
    tarvo::callInBackground([&, token] { meet(second); });
    // The 6000 ms wait is longer than the 5 s spin deadline, so even a call left waiting alone can
    // still finish within it.
    ASSERT_TRUE(pumpMessagesUntil([&] { return finished == 2; }, 6000));
    EXPECT_EQ(arrived, 2);
    EXPECT_NE(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_TRUE(pumpMessagesUntil([&] { return token.use_count() == 1; })) << "a caller was never released";
}

TEST(CallInBackground, RunsOnAThreadNamedBackgroundCaller)
{
    std::atomic<bool> done{false};
    juce::String name;
    auto token = std::make_shared<int>();
    tarvo::callInBackground(
        [&, token]
        {
            // getCurrentThread gives null on a thread that juce::Thread did not create. name then
            // stays empty and the comparison fails.
            if (auto* thread = juce::Thread::getCurrentThread())
                name = thread->getThreadName();
            done = true;
        });
    ASSERT_TRUE(pumpMessagesUntil([&] { return done.load(); }));
    EXPECT_EQ(name, "BackgroundCaller");
    EXPECT_TRUE(pumpMessagesUntil([&] { return token.use_count() == 1; })) << "the caller was never released";
}

TEST(CallInBackground, ReleasesItsCallableOnTheMessageThreadAfterItReturned)
{
    // The callable's copy lives in the caller object, so the last counter to
    // go tells where and when that object was deleted.
    std::atomic<bool> returned{false};
    // These statics are reset because counters destroyed in earlier tests may already have set
    // them.
    LiveCounter::lastOneWentOnMessageThread = false;
    LiveCounter::lastOneWentAfterReturn = false;
    LiveCounter::returnedFlag = &returned;
    {
        LiveCounter counter;
        tarvo::callInBackground(
            [&returned, counter]
            {
                // The 20 ms sleep keeps the body running well after callInBackground returned. A
                // release before the body ended would leave lastOneWentAfterReturn false.
                juce::Thread::sleep(20);
                returned = true;
            });
    }
    // Waits until every counter is gone, including the copy inside the caller object.
    ASSERT_TRUE(pumpMessagesUntil([&] { return LiveCounter::alive == 0; }));
    EXPECT_TRUE(LiveCounter::lastOneWentOnMessageThread);
    EXPECT_TRUE(LiveCounter::lastOneWentAfterReturn);
    // Cleared so that later destructors never read a pointer to this test's local flag after it
    // has gone out of scope.
    LiveCounter::returnedFlag = nullptr;
}

TEST(CallOnMainThreadBlocking, OnTheMessageThreadRunsDirectlyBeforeReturning)
{
    bool ran = false;
    // On the message thread the call runs inline, so ran is already true without pumping any
    // messages.
    tarvo::callOnMainThreadBlocking([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(CallOnMainThreadBlocking, FromAnotherThreadRunsOnTheMessageThreadAndWaits)
{
    std::atomic<bool> callerReturned{false};
    bool ranOnMessageThread = false;
    bool ranBeforeReturn = false;
    // The caller thread blocks inside callOnMainThreadBlocking until the message loop, pumped
    // below on this thread, runs the lambda.
    std::thread caller(
        [&]
        {
            tarvo::callOnMainThreadBlocking(
                [&]
                {
                    ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                    // callerReturned still being false shows the lambda ran before
                    // callOnMainThreadBlocking returned on the caller thread.
                    ranBeforeReturn = !callerReturned;
                });
            callerReturned = true;
        });
    ASSERT_TRUE(pumpMessagesUntil([&] { return callerReturned.load(); }));
    // The join comes only after callerReturned is seen, so the thread has nothing left to do.
    caller.join();
    EXPECT_TRUE(ranOnMessageThread);
    EXPECT_TRUE(ranBeforeReturn);
}
} // namespace
