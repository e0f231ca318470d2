#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace tarvo
{
/** Calls body(i) for i = start, start + step, ... while i < end. Without a
    pool the calls run on the calling thread in order. With a pool of n
    threads, n jobs are added and job t takes start + t·step, start + (t + n)·step,
    ... (interleaved); the call returns when every job has finished, so body
    may capture locals by reference. A step below 1 makes no calls.

    Must not be called from a job of the same pool: the caller's own job would
    hold one of the threads it waits for. */
void parallelFor(int start, int end, int step, juce::ThreadPool* pool, const std::function<void(int)>& body);
} // namespace tarvo

namespace tarvo::detail
{
/** Calls body(first, end) for bands of rowsPerBand rows (the last may be
    shorter) that together cover rows 0 to count, each band once. The calling
    thread takes bands one after another; with a pool, one job per pool
    thread (at most one per other processor core) takes them too from when
    it starts, so a pool whose threads are
    busy or slow to start leaves the caller doing every band, never waiting
    for them. Returns when every band is done; jobs that start after the
    last band was taken end at once. Not to be called from a job of the same
    pool. */
void shareRows(int count, int rowsPerBand, juce::ThreadPool* pool, const std::function<void(int, int)>& body);
} // namespace tarvo::detail
