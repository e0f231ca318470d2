#pragma once

#include <cstdint>

namespace tarvo::vst2host
{
/** What happened on a watched thread that realtime code must never do. */
struct RealtimeViolations
{
    int64_t allocations = 0;   // malloc, calloc, realloc, aligned allocations, operator new
    int64_t deallocations = 0; // free, operator delete
    int64_t locks = 0;         // blocking mutex, read-write lock and semaphore waits

    bool any() const noexcept { return allocations + deallocations + locks > 0; }
};

/** Watches the calling thread, from construction until stop() or
    destruction, for allocations and blocking locks, wherever they come from:
    the host, the plug-in or a library either uses. It works by standing in
    for the C library's allocator and lock calls in the executable that links
    it, so link tarvo_realtime_watch only into test programs. In a sanitized
    build the sanitizer owns the allocator: the watch then counts through the
    sanitizer's allocation hooks instead, with the same results. Counting
    allocates nothing and takes no lock; other threads are not counted. */
class RealtimeWatch
{
public:
    RealtimeWatch() noexcept;
    ~RealtimeWatch();
    RealtimeWatch(const RealtimeWatch&) = delete;
    RealtimeWatch& operator=(const RealtimeWatch&) = delete;

    /** Stops counting; the counts stay readable. */
    void stop() noexcept;

    /** The counts so far, on the thread that made the watch. */
    RealtimeViolations violations() const noexcept;

private:
    bool watching = true;
    RealtimeViolations finalCounts;
};
} // namespace tarvo::vst2host
