// parallelFor: which indices run, where, and that the call returns only when
// every one of them has. shareRows: every row once, in bands shared between
// the caller and the pool.

#include "util/image/ParallelFor.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// With no pool, the test compares the exact sequence rather than a set, so parallelFor must visit
// start, start + step and onwards strictly below end, in order, and call the callback
// synchronously on the caller's thread.
TEST(ParallelFor, WithoutAPoolRunsEveryStepInOrderOnTheCallingThread)
{
    // One table row: the half-open range start..end, the step, and the indices expected in order;
    // for example {2, 11, 3} gives 2, 5, 8, and 11 is excluded because it equals end.
    struct Case
    {
        int start, end, step;
        std::vector<int> indices;
    };
    // top is the largest int: from top - 5 by 2 the index after top - 1 would be top + 1, which
    // int cannot hold, so the expected list ends at top - 1.
    const int top = std::numeric_limits<int>::max();
    // Ranges with start at or above end expect no calls, like the non-positive steps.
    const Case cases[] = {
        {0, 5, 1, {0, 1, 2, 3, 4}},
        {2, 11, 3, {2, 5, 8}},
        {-3, 0, 2, {-3, -1}},
        {4, 4, 1, {}},
        {5, 1, 1, {}},
        {0, 5, 0, {}}, // a step below 1 makes no calls rather than looping forever
        {0, 5, -1, {}},
        {top - 5, top, 2, {top - 5, top - 3, top - 1}}, // no overflow past the end
    };
    for (const auto& c : cases)
    {
        std::vector<int> seen;
        // Taken before the call so that each callback can compare its own thread with it.
        const auto caller = std::this_thread::get_id();
        tarvo::parallelFor(c.start, c.end, c.step, nullptr,
                           [&](int i)
                           {
                               EXPECT_EQ(std::this_thread::get_id(), caller);
                               seen.push_back(i);
                           });
        // The streamed start, end and step name the failing row, since every case runs inside one
        // test.
        EXPECT_EQ(seen, c.indices) << c.start << ".." << c.end << " by " << c.step;
    }
}

// With a pool, order is not checked: each index must appear exactly once, and none may run on the
// caller's thread.
TEST(ParallelFor, WithAPoolEveryIndexRunsOnceOnThePoolsThreads)
{
    const int top = std::numeric_limits<int>::max();
    struct Case
    {
        int threads, start, end, step;
    };
    // {4, 0, 2, 1} has fewer indices than threads, and {2, top - 9, top, 3} gives top - 9, top - 6
    // and top - 3 with no fourth.
    const Case cases[] = {{2, 0, 1000, 1}, {3, 5, 200, 7}, {4, 0, 2, 1}, {2, top - 9, top, 3}};
    for (const auto& c : cases)
    {
        // A new pool for each case, so the collected thread ids belong only to this case's pool.
        juce::ThreadPool pool(c.threads);
        std::mutex mutex; // guards seen and threads
        // A multiset rather than a set, so an index run twice counts twice and fails the
        // comparison.
        std::multiset<int> seen;
        std::set<std::thread::id> threads;
        const auto caller = std::this_thread::get_id();
        tarvo::parallelFor(c.start, c.end, c.step, &pool,
                           [&](int i)
                           {
                               std::lock_guard<std::mutex> lock(mutex);
                               seen.insert(i);
                               threads.insert(std::this_thread::get_id());
                           });
        std::multiset<int> expected;
        // long long, so that i += step past top cannot overflow before the loop condition stops
        // it.
        for (long long i = c.start; i < c.end; i += c.step)
            expected.insert(static_cast<int>(i));
        EXPECT_EQ(seen, expected) << c.threads << " threads, " << c.start << ".." << c.end;
        // The caller's id must be absent: it only waits while the pool's threads run every
        // callback.
        EXPECT_EQ(threads.count(caller), 0u);
    }
}

TEST(ParallelFor, JobsInterleaveTheIndices)
{
    // Two threads that each wait for the other's index before going on: the
    // call can only finish if job 0 takes the even and job 1 the odd indices
    // and both run at once.
    juce::ThreadPool pool(2);
    // progress[j] counts the indices job j has finished; index i is number i / 2 within its job.
    std::atomic<int> progress[2] = {{0}, {0}};
    std::atomic<bool> stuck{false};
    tarvo::parallelFor(0, 20, 1, &pool,
                       [&](int i)
                       {
                           const int job = i % 2;
                           const int other = 1 - job;
                           const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                           // Index i waits until the other job has finished i / 2 indices: i = 5
                           // (job 1) waits for progress[0] >= 2, which means indices 0 and 2 are
                           // done. The 30-second deadline turns a deadlock into a failed
                           // expectation instead of a hung test.
                           while (progress[other] < i / 2 && std::chrono::steady_clock::now() < deadline)
                               std::this_thread::yield();
                           // Checked again because the loop may have ended on the deadline alone.
                           if (progress[other] < i / 2)
                               stuck = true;
                           // Counted even when stuck, so the total still accounts for every index.
                           ++progress[job];
                       });
    EXPECT_FALSE(stuck);
    EXPECT_EQ(progress[0] + progress[1], 20);
}

// Sleeps of 0, 5 and 10 ms, chosen by i % 3, make the calls end at different times.
TEST(ParallelFor, ReturnsOnlyWhenTheLastCallHasFinished)
{
    juce::ThreadPool pool(3);
    std::atomic<int> finished{0};
    tarvo::parallelFor(0, 9, 1, &pool,
                       [&](int i)
                       {
                           std::this_thread::sleep_for(std::chrono::milliseconds(5 * (i % 3)));
                           ++finished;
                       });
    // Read straight after the return with no waiting, so it equals 9 only if every call has
    // finished by then.
    EXPECT_EQ(finished, 9);
}
TEST(ShareRows, BandsCoverEveryRowOnceAndTheCallerAloneWithoutAPool)
{
    struct Case
    {
        int count, band;
        std::vector<std::pair<int, int>> bands;
    };
    // {10, 4} gives 0..4, 4..8 and a short last band 8..10; {3, 8} gives one band of 3; {0, 4}
    // makes no call at all.
    const Case cases[] = {
        {10, 4, {{0, 4}, {4, 8}, {8, 10}}},
        {3, 8, {{0, 3}}},
        {2, 0, {{0, 1}, {1, 2}}}, // a band of at least one row
        {0, 4, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::pair<int, int>> seen;
        const auto caller = std::this_thread::get_id();
        tarvo::detail::shareRows(c.count, c.band, nullptr,
                                 [&](int first, int end)
                                 {
                                     EXPECT_EQ(std::this_thread::get_id(), caller);
                                     seen.emplace_back(first, end);
                                 });
        EXPECT_EQ(seen, c.bands) << c.count << " rows by " << c.band;
    }
}

TEST(ShareRows, APoolThreadTakesBandsBesideTheCaller)
{
    // The caller's first band waits until another thread has taken a band:
    // the call only finishes if the pool's thread joins in.
    if (juce::SystemStats::getNumCpus() < 2)
        GTEST_SKIP() << "one core: the caller does every band alone";
    // One pool thread, so only that thread can set helped.
    juce::ThreadPool pool(1);
    const auto caller = std::this_thread::get_id();
    std::mutex mutex; // guards rows and helped
    std::multiset<int> rows;
    std::atomic<bool> helped{false};
    std::atomic<bool> stuck{false};
    tarvo::detail::shareRows(100, 10, &pool,
                             [&](int first, int end)
                             {
                                 // Any band run away from the caller's thread shows that the pool
                                 // joined in.
                                 if (std::this_thread::get_id() != caller)
                                     helped = true;
                                 else if (first == 0)
                                 {
                                     const auto deadline =
                                         std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                     while (!helped && std::chrono::steady_clock::now() < deadline)
                                         std::this_thread::yield();
                                     // stuck records that the deadline, not the helper, ended the
                                     // wait.
                                     stuck = !helped;
                                 }
                                 // Rows are recorded under the mutex because the caller and the
                                 // pool thread insert at the same time.
                                 std::lock_guard<std::mutex> lock(mutex);
                                 for (int y = first; y < end; ++y)
                                     rows.insert(y);
                             });
    EXPECT_FALSE(stuck);
    std::multiset<int> expected;
    for (int y = 0; y < 100; ++y)
        expected.insert(y);
    EXPECT_EQ(rows, expected);
}

// Twelve one-row bands with staggered sleeps: finished must reach 12 by the time shareRows
// returns, so it has to wait for the bands still running on the pool.
TEST(ShareRows, ReturnsOnlyWhenThePoolsBandsAreDone)
{
    juce::ThreadPool pool(3);
    std::atomic<int> finished{0};
    tarvo::detail::shareRows(12, 1, &pool,
                             [&](int first, int)
                             {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5 * (first % 3)));
                                 ++finished;
                             });
    EXPECT_EQ(finished, 12);
}

} // namespace
