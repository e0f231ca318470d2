#include "util/image/ParallelFor.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarvo
{
namespace
{
/** Counts the jobs down; shared with the jobs so that the last one can still
    signal after the caller has woken up. Guarded by its mutex. */
struct Countdown
{
    std::mutex mutex;
    std::condition_variable finished;
    int remaining = 0;

    void oneDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--remaining == 0)
            finished.notify_all();
    }

    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return remaining == 0; });
    }
};

void runStrided(int64_t first, int64_t end, int64_t stride, const std::function<void(int)>& body)
{
    // 64-bit indices: start + k·step must not overflow near the end of int's range.
    for (auto i = first; i < end; i += stride)
        body(static_cast<int>(i));
}
} // namespace

void parallelFor(int start, int end, int step, juce::ThreadPool* pool, const std::function<void(int)>& body)
{
    if (step < 1 || start >= end)
        return;

    const auto threads = pool != nullptr ? pool->getNumThreads() : 0;
    if (threads < 1)
    {
        runStrided(start, end, step, body);
        return;
    }

    auto countdown = std::make_shared<Countdown>();
    countdown->remaining = threads;
    const auto stride = static_cast<int64_t>(step) * threads;
    for (int t = 0; t < threads; ++t)
    {
        const auto first = static_cast<int64_t>(start) + static_cast<int64_t>(t) * step;
        pool->addJob(
            [countdown, first, end, stride, &body]
            {
                runStrided(first, end, stride, body);
                countdown->oneDone();
            });
    }
    countdown->waitForAll();
}
} // namespace tarvo
