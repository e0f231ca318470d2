#pragma once

#include <atomic>

namespace tarvo
{
/** Like juce::AsyncUpdater, but triggerAsyncUpdate() is safe on the audio
    thread: it sets a flag, numbers the request and wakes one process-wide
    thread ("RealtimeAsyncUpdater"). That thread posts one call to the message
    thread, which runs every flagged updater in the order they were triggered. */
class RealtimeAsyncUpdater
{
public:
    RealtimeAsyncUpdater();
    virtual ~RealtimeAsyncUpdater();

    RealtimeAsyncUpdater(const RealtimeAsyncUpdater&) = delete;
    RealtimeAsyncUpdater& operator=(const RealtimeAsyncUpdater&) = delete;

    /** Called on the message thread after a trigger. */
    virtual void handleAsyncUpdate() = 0;

    /** Requests a callback; any thread, no allocation, no lock. */
    void triggerAsyncUpdate() noexcept;

    /** Drops a pending request; a callback already running is not stopped. */
    void cancelPendingUpdate() noexcept;

    /** Runs a pending callback now, on the calling thread. */
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept { return pending.load(); }

    class Impl;

protected:
    /** Stops callbacks for good, waiting for one in progress on another
        thread to finish. A derived class whose callback uses its own members
        calls this first in its destructor, before those members go. */
    void stopAsyncUpdates();

private:
    Impl* impl; // the shared thread; kept alive while this updater exists
    std::atomic<bool> pending{false};
    std::atomic<int> order{0};

    friend class Impl;
};
} // namespace tarvo
