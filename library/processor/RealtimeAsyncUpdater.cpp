#include "processor/RealtimeAsyncUpdater.h"

#include "processor/LockFreeEvent.h"

#include <algorithm>
#include <juce_events/juce_events.h>
#include <memory>
#ifndef _WIN32
#include <pthread.h>
#endif

namespace tarvo
{
namespace
{
/** Timing of the trigger path, summed without locks on the triggering thread
    and reported by the updater thread, so the audio thread never logs. */
struct TriggerStatistics
{
    static constexpr int runsPerReport = 1000;

    std::atomic<juce::int64> totalTicks{0};
    std::atomic<int> runs{0};

    void add(juce::int64 ticks) noexcept
    {
        totalTicks.fetch_add(ticks, std::memory_order_relaxed);
        runs.fetch_add(1, std::memory_order_relaxed);
    }

    void reportIfDue()
    {
        if (runs.load(std::memory_order_relaxed) < runsPerReport)
            return;

        const auto count = runs.exchange(0);
        const auto ticks = totalTicks.exchange(0);
        const auto seconds = juce::Time::highResolutionTicksToSeconds(ticks);
        juce::Logger::writeToLog("Performance count for \"signal\" - average over " + juce::String(count) +
                                 " run(s) = " + juce::String(seconds * 1.0e6 / count, 3) +
                                 " microsecs, total = " + juce::String(seconds, 6) + " seconds");
    }
};
} // namespace

class RealtimeAsyncUpdater::Impl : public juce::Thread, public std::enable_shared_from_this<Impl>
{
public:
    Impl()
        : juce::Thread("RealtimeAsyncUpdater")
    {
    }

    ~Impl() override { stop(); }

    void stop()
    {
        signalThreadShouldExit();
        event.signal();
        waitForThreadToExit(1000);
    }

    void run() override
    {
        // Linux keeps at most 15 characters of a thread name and JUCE sets
        // none when the name is longer, so name it visibly ourselves (JUCE
        // names it whole on Windows).
#ifndef _WIN32
        pthread_setname_np(pthread_self(), getThreadName().substring(0, 15).toRawUTF8());
#endif

        for (;;)
        {
            event.wait();
            if (threadShouldExit())
                return;

            statistics.reportIfDue();

            std::weak_ptr<Impl> weakSelf = weak_from_this();
            juce::MessageManager::callAsync(
                [weakSelf]
                {
                    if (auto self = weakSelf.lock())
                        self->serveFlaggedUpdaters();
                });
        }
    }

    /** Message thread: runs every flagged updater in trigger order. */
    void serveFlaggedUpdaters()
    {
        const juce::ScopedLock sl(lock);

        juce::Array<RealtimeAsyncUpdater*> walk;
        for (auto* updater : updaters)
            if (updater->pending.load())
                walk.add(updater);

        std::sort(walk.begin(), walk.end(),
                  [](const RealtimeAsyncUpdater* a, const RealtimeAsyncUpdater* b)
                  { return a->order.load() < b->order.load(); });

        // A callback may delete updaters still waiting in this walk; their
        // destructors take them out of every walk in progress.
        activeWalks.add(&walk);
        while (!walk.isEmpty())
        {
            auto* updater = walk.removeAndReturn(0);
            updater->pending.store(false);
            updater->handleAsyncUpdate();
        }
        activeWalks.removeFirstMatchingValue(&walk);
    }

    void add(RealtimeAsyncUpdater* updater)
    {
        const juce::ScopedLock sl(lock);
        updaters.add(updater);
    }

    void remove(RealtimeAsyncUpdater* updater)
    {
        const juce::ScopedLock sl(lock);
        updaters.removeFirstMatchingValue(updater);
        for (auto* walk : activeWalks)
            walk->removeFirstMatchingValue(updater);
    }

    juce::CriticalSection lock;                  // guards updaters and activeWalks; held during callbacks
    juce::Array<RealtimeAsyncUpdater*> updaters; // every live updater, in order of construction
    juce::Array<juce::Array<RealtimeAsyncUpdater*>*> activeWalks;
    LockFreeEvent event;           // signalled by triggers, waited on by run()
    std::atomic<int> nextOrder{0}; // last sequence number handed out
    TriggerStatistics statistics;
};

namespace
{
/** The one Impl of the process and its number of users. */
struct SharedUpdaterThread
{
    juce::SpinLock lock; // guards instance and users
    std::shared_ptr<RealtimeAsyncUpdater::Impl> instance;
    int users = 0;
};

SharedUpdaterThread& sharedUpdaterThread()
{
    static SharedUpdaterThread shared;
    return shared;
}
} // namespace

RealtimeAsyncUpdater::RealtimeAsyncUpdater()
{
    auto& shared = sharedUpdaterThread();
    {
        const juce::SpinLock::ScopedLockType sl(shared.lock);
        if (shared.users++ == 0)
        {
            shared.instance = std::make_shared<Impl>();
            shared.instance->startThread();
        }
        impl = shared.instance.get();
    }
    impl->add(this);
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    impl->remove(this);

    auto& shared = sharedUpdaterThread();
    std::shared_ptr<Impl> retired;
    {
        const juce::SpinLock::ScopedLockType sl(shared.lock);
        if (--shared.users == 0)
            retired = std::move(shared.instance);
    }

    // A posted call may still hold the Impl; it then finds no updaters and
    // the Impl goes when that call ends. The thread stops here either way.
    if (retired != nullptr)
        retired->stop();
}

void RealtimeAsyncUpdater::triggerAsyncUpdate() noexcept
{
    if (pending.load())
        return;

    const auto start = juce::Time::getHighResolutionTicks();
    pending.store(true);
    order.store(impl->nextOrder.fetch_add(1) + 1);
    impl->event.signal();
    impl->statistics.add(juce::Time::getHighResolutionTicks() - start);
}

void RealtimeAsyncUpdater::stopAsyncUpdates()
{
    pending.store(false);
    impl->remove(this);
}

void RealtimeAsyncUpdater::cancelPendingUpdate() noexcept
{
    pending.store(false);
}

void RealtimeAsyncUpdater::handleUpdateNowIfNeeded()
{
    if (pending.exchange(false))
        handleAsyncUpdate();
}
} // namespace tarvo
