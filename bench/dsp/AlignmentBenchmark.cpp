// What the alignment analysis costs one plug-in instance: the time it takes
// for each second of audio fed, as a share of one core (1.0 = all of a core
// in real time). With estimating off only the history, the decimating filter
// and the fit of g run; with it on, also the two GCC-PHAT transforms of each
// analysis.

#include "dsp/AlignmentAnalysis.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <vector>

namespace
{
using tarvo::dsp::AlignmentAnalysis;

void analysisPerSecondOfAudio(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const bool estimating = state.range(1) != 0;
    const auto frames = static_cast<size_t>(rate);
    constexpr int block = 512;
    constexpr int delay = 317;
    // One second of noise, looped; B is A delayed and at half the level.
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> a(frames + block + delay), b(a.size());
    for (auto& v : a)
        v = normal(random);
    for (size_t i = delay; i < a.size(); ++i)
        b[i] = 0.5f * a[i - delay];

    AlignmentAnalysis analysis;
    analysis.prepare(rate);
    analysis.setEstimating(estimating);
    auto second = [&]
    {
        for (size_t at = 0; at < frames; at += block)
        {
            const float* channels[4] = {a.data() + at, a.data() + at, b.data() + at, b.data() + at};
            analysis.process(channels, block);
        }
    };
    for (int i = 0; i < 4; ++i) // the history full, analyses running
        second();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        second();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(analysis.differenceGain());
    // Each iteration is one second of audio: its time against that second is the core share.
    state.counters["core_share"] = seconds / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(analysis.bytesAllocated());
    state.counters["analyses_per_s"] =
        static_cast<double>(analysis.analysesRun()) / static_cast<double>(state.iterations() + 4);
}
BENCHMARK(analysisPerSecondOfAudio)
    ->ArgNames({"rate", "estimating"})
    ->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
