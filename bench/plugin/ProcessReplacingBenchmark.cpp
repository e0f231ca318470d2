// processReplacing at 48 kHz with 512-sample blocks, steady and during an A/B
// ramp, each also reported as a ratio to the floor: a plain loop that reads
// the four inputs and writes the two outputs (out = a * g + b * h).
//
// Timings are medians of short batches of four blocks on the monotonic clock,
// so that other processes on a busy machine do not distort the ratios.

#include "../support/BlockBatches.h"
#include "HostedEffect.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using tarvo::bench::blockSize;
using tarvo::bench::blocksPerBatch;
using tarvo::bench::nanosecondsPerSample;
using Buffers = tarvo::bench::BlockBuffers;

/** Times a batch of blocks; work gets no block number. */
template <typename Work> double timeBatch(Work&& work)
{
    return tarvo::bench::timeBatch([&](int) { work(); });
}

__attribute__((noinline)) void floorLoop(float* const* ins, float* const* outs, int n, float g, float h)
{
    for (int i = 0; i < n; ++i)
    {
        outs[0][i] = ins[0][i] * g + ins[2][i] * h;
        outs[1][i] = ins[1][i] * g + ins[3][i] * h;
    }
}

double floorNanosecondsPerSample()
{
    Buffers b;
    std::vector<double> batches;
    for (int k = 0; k < 20000; ++k)
        batches.push_back(timeBatch([&] { floorLoop(b.ins, b.outs, blockSize, 1.0f, 0.0f); }));
    return nanosecondsPerSample(batches);
}

std::unique_ptr<tarvo::vst2host::HostedEffect> loadPlugin()
{
    tarvo::vst2host::LoadOptions options;
    options.sampleRate = 48000.0;
    options.blockSize = blockSize;
    auto loaded = tarvo::vst2host::HostedEffect::load(CAMBREL_PLUGIN_PATH, options);
    if (loaded.effect != nullptr)
        loaded.effect->resume();
    return std::move(loaded.effect);
}

void report(benchmark::State& state, const std::vector<double>& batches)
{
    static const double floorNs = floorNanosecondsPerSample();
    const auto nsPerSample = nanosecondsPerSample(batches);
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["floor_ns_per_sample"] = floorNs;
    state.counters["ratio_to_floor"] = nsPerSample / floorNs;
    state.SetItemsProcessed(state.iterations() * blocksPerBatch * blockSize);
}

void BM_Floor(benchmark::State& state)
{
    Buffers b;
    std::vector<double> batches;
    for (auto _ : state)
        batches.push_back(timeBatch([&] { floorLoop(b.ins, b.outs, blockSize, 1.0f, 0.0f); }));
    report(state, batches);
}

/** Times processReplacing of a freshly loaded plug-in in batches; beforeBatch runs untimed. */
template <typename BeforeBatch>
void timeProcessReplacing(benchmark::State& state, int warmUpBlocks, BeforeBatch&& beforeBatch)
{
    auto effect = loadPlugin();
    if (effect == nullptr)
    {
        state.SkipWithError("plug-in did not load");
        return;
    }
    Buffers b;
    auto* raw = effect->rawEffect();
    for (int k = 0; k < warmUpBlocks; ++k)
        raw->processReplacing(raw, b.ins, b.outs, blockSize);

    std::vector<double> batches;
    for (auto _ : state)
    {
        beforeBatch(raw);
        batches.push_back(timeBatch([&] { raw->processReplacing(raw, b.ins, b.outs, blockSize); }));
    }
    report(state, batches);
}

void BM_ProcessReplacingSteady(benchmark::State& state)
{
    timeProcessReplacing(state, 20 /* past the start-up fade */, [](tarvo::vst2::Effect*) {});
}

void BM_ProcessReplacingDuringRamp(benchmark::State& state)
{
    // The host's switch, untimed; then four blocks, all inside the 2400-sample ramp.
    float ab = 0.0f;
    timeProcessReplacing(state, 0,
                         [&ab](tarvo::vst2::Effect* raw)
                         {
                             ab = 1.0f - ab;
                             raw->setParameter(raw, 0, ab);
                         });
}
/** Per-sample nanoseconds of batches of blocks, past 20 blocks that settle the ramps. */
double steadyNanosecondsPerSample(tarvo::vst2host::HostedEffect& effect, int batches)
{
    Buffers b;
    auto* raw = effect.rawEffect();
    for (int k = 0; k < 20; ++k)
        raw->processReplacing(raw, b.ins, b.outs, blockSize);
    std::vector<double> times;
    for (int k = 0; k < batches; ++k)
        times.push_back(timeBatch([&] { raw->processReplacing(raw, b.ins, b.outs, blockSize); }));
    return nanosecondsPerSample(times);
}

/** Steady B with "match" as given, in per-sample nanoseconds of a freshly loaded plug-in. */
double matchingNanosecondsPerSample(bool match, int batches)
{
    auto effect = loadPlugin();
    if (effect == nullptr)
        return 0.0;
    effect->setParameter(0, 1.0f);
    effect->setParameter(2, match ? 1.0f : 0.0f);
    return steadyNanosecondsPerSample(*effect, batches);
}

/** The audio thread's cost with loudness matching on, as a ratio to matching off, measured side by side. */
void BM_ProcessReplacingMatchOnAgainstOff(benchmark::State& state)
{
    double on = 0.0, off = 0.0;
    for (auto _ : state)
    {
        off += matchingNanosecondsPerSample(false, 5000);
        on += matchingNanosecondsPerSample(true, 5000);
    }
    if (off <= 0.0)
    {
        state.SkipWithError("plug-in did not load");
        return;
    }
    state.counters["match_off_ns_per_sample"] = off / static_cast<double>(state.iterations());
    state.counters["match_on_ns_per_sample"] = on / static_cast<double>(state.iterations());
    state.counters["ratio_on_to_off"] = on / off;
}
/** Steady A with alignment and the difference as given. On, the alignment in
    force is a restored one (A held back by 317 samples, B turned), so the
    delay lines are read as they are in use; the blocks repeat, so the
    analysis finds nothing that would move it. */
double aligningNanosecondsPerSample(bool on, int batches)
{
    auto effect = loadPlugin();
    if (effect == nullptr)
        return 0.0;
    if (on)
    {
        effect->setParameter(3, 1.0f);
        effect->setParameter(4, 1.0f);
        const auto chunk = effect->getChunk();
        if (!chunk)
            return 0.0;
        std::string text(chunk->begin(), chunk->end());
        for (const std::string quote : {"\"", "&quot;"})
        {
            const auto from = "alignOffset=" + quote + "0" + quote + " alignInverted=" + quote + "0" + quote;
            if (const auto at = text.find(from); at != std::string::npos)
                text.replace(at, from.size(),
                             "alignOffset=" + quote + "317" + quote + " alignInverted=" + quote + "1" +
                                 quote);
        }
        effect->suspend();
        if (!effect->setChunk(std::vector<uint8_t>(text.begin(), text.end())))
            return 0.0;
        effect->resume();
    }
    return steadyNanosecondsPerSample(*effect, batches);
}

/** The audio thread's cost with alignment and the difference on, as a ratio to both off, side by side. */
void BM_ProcessReplacingAlignAndDeltaOnAgainstOff(benchmark::State& state)
{
    double on = 0.0, off = 0.0;
    for (auto _ : state)
    {
        off += aligningNanosecondsPerSample(false, 5000);
        on += aligningNanosecondsPerSample(true, 5000);
    }
    if (off <= 0.0 || on <= 0.0)
    {
        state.SkipWithError("plug-in did not load or refused the state");
        return;
    }
    state.counters["off_ns_per_sample"] = off / static_cast<double>(state.iterations());
    state.counters["on_ns_per_sample"] = on / static_cast<double>(state.iterations());
    state.counters["ratio_on_to_off"] = on / off;
}
} // namespace

BENCHMARK(BM_Floor);
BENCHMARK(BM_ProcessReplacingSteady);
BENCHMARK(BM_ProcessReplacingDuringRamp);
BENCHMARK(BM_ProcessReplacingMatchOnAgainstOff)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessReplacingAlignAndDeltaOnAgainstOff)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
