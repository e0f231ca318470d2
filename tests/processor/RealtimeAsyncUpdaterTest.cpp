/*
 * Tests a base class whose triggerAsyncUpdate may be called from any thread and whose
 * handleAsyncUpdate runs later, when the test pumps the message loop. RecordingUpdater counts its
 * callbacks and can log its name or run extra code inside them. The tests cover many triggers
 * folding into one callback, callbacks running in trigger order, an updater destroyed or cancelled
 * while pending, a forced immediate update, and a trigger made inside a callback. The last test
 * watches a shared thread, found by name in /proc, that lives while at least one updater exists.
 */
#include "processor/RealtimeAsyncUpdater.h"

#include "support/MessagePump.h"

#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>
#include <thread>

namespace
{
struct RecordingUpdater : tarvo::RealtimeAsyncUpdater
{
    juce::String name;
    juce::StringArray* log = nullptr;
    int calls = 0;
    std::function<void()> onUpdate;

    explicit RecordingUpdater(juce::String n = {}, juce::StringArray* l = nullptr)
        : name(std::move(n))
        , log(l)
    {
    }

    // calls is raised before onUpdate runs, so onUpdate sees a count that already includes the
    // current call.
    void handleAsyncUpdate() override
    {
        ++calls;
        if (log != nullptr)
            log->add(name);
        if (onUpdate)
            onUpdate();
    }
};

/** Names of this process's threads as the OS shows them. */
juce::StringArray threadNames()
{
    juce::StringArray names;
    if (auto* dir = opendir("/proc/self/task"))
    {
        while (auto* entry = readdir(dir))
        {
            // Skips the "." and ".." entries of the task directory.
            if (entry->d_name[0] == '.')
                continue;
            // Linux shows at most 15 characters of a thread's name in comm, which is why the name
            // searched for below is cut short.
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.add(name);
        }
        closedir(dir);
    }
    return names;
}

bool updaterThreadExists()
{
    return threadNames().contains("RealtimeAsyncUp");
}

// All 1000 triggers happen on another thread before any pumping. They fold into one callback, and
// pumping 50 ms longer shows that no second one follows.
TEST(RealtimeAsyncUpdater, ThousandTriggersFromAnotherThreadGiveOneCallback)
{
    RecordingUpdater updater;
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                updater.triggerAsyncUpdate();
        });
    audio.join();

    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return updater.calls > 0; }));
    tarvo::test::pumpMessagesFor(50);
    EXPECT_EQ(updater.calls, 1);
    EXPECT_FALSE(updater.isUpdatePending());
}

TEST(RealtimeAsyncUpdater, CallbacksRunInTriggerOrderNotConstructionOrder)
{
    juce::StringArray log;
    // Constructed X, Y, Z but triggered Z, X, Y. The log follows the trigger order.
    RecordingUpdater x("X", &log), y("Y", &log), z("Z", &log);
    z.triggerAsyncUpdate();
    x.triggerAsyncUpdate();
    y.triggerAsyncUpdate();

    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log.joinIntoString(""), "ZXY");
}

// doomed is destroyed with its update pending. survivor's callback proves that a round ran, and
// doomed's callback never fires.
TEST(RealtimeAsyncUpdater, UpdaterDestroyedWhilePendingIsNeverCalled)
{
    RecordingUpdater survivor;
    int deadCalls = 0;
    {
        RecordingUpdater doomed;
        doomed.onUpdate = [&] { ++deadCalls; };
        doomed.triggerAsyncUpdate();
        survivor.triggerAsyncUpdate();
    }
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return survivor.calls == 1; }));
    tarvo::test::pumpMessagesFor(30);
    EXPECT_EQ(deadCalls, 0);
}

// The callback of first destroys second, whose update waits in the same round, so second is never
// called.
TEST(RealtimeAsyncUpdater, CallbackMayDeleteAnotherUpdaterWaitingInTheSameRound)
{
    juce::StringArray log;
    RecordingUpdater first("first", &log);
    auto second = std::make_unique<RecordingUpdater>("second", &log);
    first.onUpdate = [&] { second.reset(); };

    first.triggerAsyncUpdate();
    second->triggerAsyncUpdate();
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return log.size() >= 1; }));
    tarvo::test::pumpMessagesFor(30);
    EXPECT_EQ(log.joinIntoString(","), "first");
}

TEST(RealtimeAsyncUpdater, CancelBeforeTheMessageThreadRunsPreventsTheCallback)
{
    RecordingUpdater cancelled, witness;
    cancelled.triggerAsyncUpdate();
    cancelled.cancelPendingUpdate();
    EXPECT_FALSE(cancelled.isUpdatePending());
    witness.triggerAsyncUpdate();

    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return witness.calls == 1; }));
    tarvo::test::pumpMessagesFor(30);
    EXPECT_EQ(cancelled.calls, 0);
}

// With nothing pending, the forced update does nothing. With an update pending, it calls at once
// and clears the pending state, so the posted round skips it.
TEST(RealtimeAsyncUpdater, HandleNowCallsAtOnceAndThePostedCallSkipsIt)
{
    RecordingUpdater updater, witness;
    updater.handleUpdateNowIfNeeded();
    EXPECT_EQ(updater.calls, 0);

    updater.triggerAsyncUpdate();
    updater.handleUpdateNowIfNeeded();
    EXPECT_EQ(updater.calls, 1);
    witness.triggerAsyncUpdate();

    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return witness.calls == 1; }));
    tarvo::test::pumpMessagesFor(30);
    EXPECT_EQ(updater.calls, 1);
}

// A trigger made inside the callback is not lost and is not served twice: exactly one more call
// comes in a later round.
TEST(RealtimeAsyncUpdater, TriggerInsideOwnCallbackIsServedByTheNextRound)
{
    RecordingUpdater updater;
    updater.onUpdate = [&]
    {
        if (updater.calls == 1)
            updater.triggerAsyncUpdate();
    };
    updater.triggerAsyncUpdate();
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return updater.calls == 2; }));
    tarvo::test::pumpMessagesFor(30);
    EXPECT_EQ(updater.calls, 2);
}

// Destroying the first updater while a second lives keeps the thread. Once both are gone, the
// thread ends, polled every 5 ms for up to a second. A fresh updater then starts a new thread
// whose updates arrive.
TEST(RealtimeAsyncUpdater, SharedThreadLivesFromFirstToLastUpdater)
{
    ASSERT_FALSE(updaterThreadExists()) << "another test left an updater alive";
    {
        auto first = std::make_unique<RecordingUpdater>();
        EXPECT_TRUE(tarvo::test::pumpMessagesUntil(updaterThreadExists, 1000));
        RecordingUpdater second;
        first.reset();
        EXPECT_TRUE(updaterThreadExists());
    }
    const auto start = juce::Time::getMillisecondCounter();
    while (updaterThreadExists() && juce::Time::getMillisecondCounter() - start < 1000)
        juce::Thread::sleep(5);
    EXPECT_FALSE(updaterThreadExists());

    // A new first updater starts a new thread that works.
    RecordingUpdater again;
    again.triggerAsyncUpdate();
    EXPECT_TRUE(tarvo::test::pumpMessagesUntil([&] { return again.calls == 1; }));
}
} // namespace
