#pragma once

#include <atomic>
#include <semaphore.h>

namespace tarvo
{
/** An automatic-reset event whose signal() neither allocates nor takes a lock,
    so the audio thread may call it. juce::WaitableEvent locks a mutex to signal,
    which a realtime thread must not do.

    Several signals before a wait wake the waiter once; a signal that arrives
    while the waiter runs wakes it again. Exactly one thread may wait. */
class LockFreeEvent
{
public:
    LockFreeEvent() noexcept;
    ~LockFreeEvent();

    LockFreeEvent(const LockFreeEvent&) = delete;
    LockFreeEvent& operator=(const LockFreeEvent&) = delete;

    /** Wakes the waiting thread; realtime-safe. */
    void signal() noexcept;

    /** Blocks until signalled, then resets. */
    void wait() noexcept;

private:
    sem_t semaphore;
    std::atomic<bool> signalled{false}; // true from signal() until the waiter has woken
};
} // namespace tarvo
