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
