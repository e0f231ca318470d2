// Measuring A and B (momentary, short-term, integrated and true peak) with
// our meter against libebur128 measuring the same two stereo signals with
// two states, at 48 kHz in blocks of 512 frames. Both are timed in turns in
// batches of ten blocks (a little over 100 ms, so that each holds a read of
// the values) within each iteration; the counters are the median batch's
// time per frame of each and their ratio (ours / libebur128's).
//
// libebur128's values are read ten times a second, as a meter's display
// would, in "with_reads" (its momentary and short-term reads sum their whole
// window); "feed_only" leaves them out, the floor of its cost. Our meter
// computes its values at every 100 ms step in any case.

#include "../support/BlockBatches.h"
#include "dsp/Ebur128Peer.h"
#include "dsp/LoudnessSignals.h"
#include "dsp/SourcePairLoudness.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <limits>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;
using tarvo::bench::blockSize;
constexpr int blocksPerBatch = 10;

constexpr double rate = 48000.0;
constexpr int readEvery = 4800; // frames, 100 ms

/** Seconds for one batch; work() processes one block. */
template <typename Work> double timeBatch(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < blocksPerBatch; ++k)
    {
        work();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double nanosecondsPerFrame(const std::vector<double>& batches)
{
    return tarvo::bench::median(batches) * 1e9 / (blocksPerBatch * blockSize);
}

struct Material
{
    StereoSignal a = variedMaterial(rate, 1, 10.0), b = variedMaterial(rate, 2, 10.0);
    std::vector<float> aInterleaved, bInterleaved;
    size_t blocks = a.frames() / blockSize;

    explicit Material(float gain)
    {
        for (auto* signal : {&a, &b})
            for (auto* channel : {&signal->left, &signal->right})
                for (auto& x : *channel)
                    x *= gain;
        for (size_t i = 0; i < a.frames(); ++i)
        {
            aInterleaved.insert(aInterleaved.end(), {a.left[i], a.right[i]});
            bInterleaved.insert(bInterleaved.end(), {b.left[i], b.right[i]});
        }
    }
};

void compare(benchmark::State& state, bool libraryReads, float gain)
{
    const Material material(gain);
    SourcePairLoudness ours;
    ours.prepare(rate);
    const int mode =
        EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
    Ebur128Peer peerA(rate, mode), peerB(rate, mode);

    size_t oursBlock = 0, peerBlock = 0;
    int oursSinceRead = 0, peerSinceRead = 0;
    SourceLoudness shown[2];
    double peerShown = 0.0;
    std::vector<double> oursBatches, peerBatches;
    for (auto _ : state)
    {
        oursBatches.push_back(timeBatch(
            [&]
            {
                const size_t start = (oursBlock++ % material.blocks) * blockSize;
                const float* channels[4] = {material.a.left.data() + start, material.a.right.data() + start,
                                            material.b.left.data() + start, material.b.right.data() + start};
                ours.process(channels, blockSize);
                if ((oursSinceRead += blockSize) >= readEvery)
                {
                    oursSinceRead -= readEvery;
                    shown[0] = ours.source(0);
                    shown[1] = ours.source(1);
                    benchmark::DoNotOptimize(shown);
                }
            }));
        peerBatches.push_back(timeBatch(
            [&]
            {
                const size_t start = (peerBlock++ % material.blocks) * blockSize;
                peerA.addInterleaved(material.aInterleaved.data() + 2 * start, blockSize);
                peerB.addInterleaved(material.bInterleaved.data() + 2 * start, blockSize);
                if (libraryReads && (peerSinceRead += blockSize) >= readEvery)
                {
                    peerSinceRead -= readEvery;
                    for (auto* peer : {&peerA, &peerB})
                        peerShown +=
                            peer->momentary() + peer->shortTerm() + peer->integrated() + peer->truePeak();
                    benchmark::DoNotOptimize(peerShown);
                }
            }));
    }
    const double oursPerFrame = nanosecondsPerFrame(oursBatches);
    const double peerPerFrame = nanosecondsPerFrame(peerBatches);
    state.counters["ours_ns_per_frame"] = oursPerFrame;
    state.counters["libebur128_ns_per_frame"] = peerPerFrame;
    state.counters["ratio_to_libebur128"] = oursPerFrame / peerPerFrame;
}

void feedOnly(benchmark::State& state)
{
    compare(state, false, 1.0f);
}
void withReads(benchmark::State& state)
{
    compare(state, true, 1.0f);
}
// Material so quiet that the filters' states fall into denormals.
void denormalLevels(benchmark::State& state)
{
    compare(state, false, std::numeric_limits<float>::min() * 64.0f);
}
BENCHMARK(feedOnly);
BENCHMARK(withReads);
BENCHMARK(denormalLevels);
} // namespace
BENCHMARK_MAIN();
