#pragma once

// What the audio benchmarks share: A and B as four input channels and two
// outputs of 512-sample blocks, and timing in short batches of blocks on the
// monotonic clock, reported as the median, so that other processes on a busy
// machine do not distort the figures.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace tarvo::bench
{
constexpr int blockSize = 512;
constexpr int blocksPerBatch = 4; // a switch's ramp (2400 samples) spans a whole batch

/** Inputs 1-2 (A) and 3-4 (B) with steady tones, and two outputs. */
struct BlockBuffers
{
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(4, std::vector<float>(blockSize));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(blockSize));
    float* ins[4];
    float* outs[2];

    BlockBuffers()
    {
        for (int c = 0; c < 4; ++c)
        {
            for (int i = 0; i < blockSize; ++i)
                in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    std::sin(0.01f * static_cast<float>(i * (c + 1)));
            ins[c] = in[static_cast<size_t>(c)].data();
        }
        for (int c = 0; c < 2; ++c)
            outs[c] = out[static_cast<size_t>(c)].data();
    }
};

/** Seconds for one batch; work(k) processes the batch's block k. */
template <typename Work> double timeBatch(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < blocksPerBatch; ++k)
    {
        work(k);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/** The median batch's time per sample. */
inline double nanosecondsPerSample(const std::vector<double>& batches)
{
    return median(batches) * 1e9 / (blocksPerBatch * blockSize);
}

/** A format's call against the VST 2 plug-in's processReplacing for the same
    work: both run past the start-up fade, then take turns batch by batch, so
    both see the same load; reports each one's median time per sample and
    the ratio "<name>_to_vst2". */
template <typename RunVst2, typename RunOther>
void compareWithVst2(benchmark::State& state, const std::string& name, RunVst2&& runVst2, RunOther&& runOther)
{
    for (int k = 0; k < 20; ++k)
    {
        runVst2(k);
        runOther(k);
    }
    std::vector<double> vst2Batches, otherBatches;
    for (auto _ : state)
    {
        vst2Batches.push_back(timeBatch(runVst2));
        otherBatches.push_back(timeBatch(runOther));
    }
    const auto vst2Ns = nanosecondsPerSample(vst2Batches);
    const auto otherNs = nanosecondsPerSample(otherBatches);
    state.counters["vst2_ns_per_sample"] = vst2Ns;
    state.counters[name + "_ns_per_sample"] = otherNs;
    state.counters[name + "_to_vst2"] = otherNs / vst2Ns;
    state.SetItemsProcessed(state.iterations() * 2 * blocksPerBatch * blockSize);
}
} // namespace tarvo::bench
