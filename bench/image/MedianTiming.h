#pragma once

// Whole-image operations timed one run at a time and reported as medians.
// Single-threaded work is timed on the calling thread's CPU clock, so that
// other processes on a busy machine, which take the core away now and then,
// do not distort the ratios between runs; work spread over a pool can only be
// timed on the wall clock, which such a machine does distort.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <vector>

namespace tarvo::bench
{
enum class Clock
{
    threadCpu,
    wall
};

inline double now(Clock clock)
{
    if (clock == Clock::wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

template <typename Work> double secondsFor(Clock clock, Work&& work)
{
    const auto start = now(clock);
    work();
    benchmark::ClobberMemory();
    return now(clock) - start;
}

inline double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/** The median of runs timings of work. */
template <typename Work> double medianSeconds(Clock clock, int runs, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(secondsFor(clock, work));
    return median(times);
}

/** Times every benchmark iteration and returns the median. */
template <typename Work> double medianOfIterations(benchmark::State& state, Clock clock, Work&& work)
{
    std::vector<double> times;
    for (auto _ : state)
        times.push_back(secondsFor(clock, work));
    return median(times);
}
} // namespace tarvo::bench
