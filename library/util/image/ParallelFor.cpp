#include "util/image/ParallelFor.h"

#include <algorithm>
#include <atomic>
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

namespace tarvo::detail
{
namespace
{
/** The bands of one shareRows call, shared with its jobs so that a job that
    starts late finds nothing left and ends. The counters are atomics; the
    caller's wait is guarded by the mutex. body is only called for a band
    taken before the last one was done, while the caller still waits. */
struct SharedRows
{
    SharedRows(int rows, int rowsPerBand, const std::function<void(int, int)>& work)
        : count(rows)
        , band(rowsPerBand)
        , body(work)
    {
    }

    void takeBands()
    {
        for (;;)
        {
            const auto first = next.fetch_add(band, std::memory_order_relaxed);
            if (first >= count)
                return;
            const auto end = std::min<int64_t>(count, first + band);
            body(static_cast<int>(first), static_cast<int>(end));
            if (finished.fetch_add(end - first, std::memory_order_acq_rel) + (end - first) == count)
            {
                std::lock_guard<std::mutex> lock(mutex);
                allDone.notify_all();
            }
        }
    }

    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(mutex);
        allDone.wait(lock, [this] { return finished.load(std::memory_order_acquire) == count; });
    }

    const int64_t count;
    const int64_t band;
    const std::function<void(int, int)>& body;
    std::atomic<int64_t> next{0};     // the first row not yet taken (may run past count)
    std::atomic<int64_t> finished{0}; // rows done
    std::mutex mutex;
    std::condition_variable allDone;
};
} // namespace

void shareRows(int count, int rowsPerBand, juce::ThreadPool* pool, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    const auto shared = std::make_shared<SharedRows>(count, std::max(rowsPerBand, 1), body);
    // The caller works too: more jobs than the other cores would only take
    // turns with it, and a band stuck on a thread that lost its turn holds
    // up the return.
    const auto otherCores = juce::SystemStats::getNumCpus() - 1;
    const auto threads = pool != nullptr ? std::min(pool->getNumThreads(), otherCores) : 0;
    for (int t = 0; t < threads; ++t)
        pool->addJob([shared] { shared->takeBands(); });
    shared->takeBands();
    shared->waitForAll();
}
} // namespace tarvo::detail
