// Reading a smoothed parameter once per block while it glides: the cost the
// audio thread pays per block, for both smoothers and common block sizes.

#include "processor/SmoothedParameter.h"
#include "support/BareProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using BenchProcessor = tarvo::test::BareProcessor;

void getProcValueWhileGliding(benchmark::State& state, int smoothingType)
{
    const auto blockSize = static_cast<int>(state.range(0));
    BenchProcessor processor;
    auto* parameter = processor.addExternalParameter("gain", "Gain", {}, "dB", {-60.0f, 6.0f}, 0.0f,
                                                     tarvo::SmoothingType{0.5f, smoothingType});
    processor.prepareToPlay(48000.0, blockSize);
    processor.reset();

    float target = -60.0f;
    for (auto _ : state)
    {
        // Glides back and forth for the whole run; the restart is a rare branch.
        if (!parameter->isSmoothing())
        {
            parameter->setUserValue(target);
            target = target < 0.0f ? 6.0f : -60.0f;
        }
        benchmark::DoNotOptimize(parameter->getProcValue(blockSize));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void linearGlide(benchmark::State& state)
{
    getProcValueWhileGliding(state, tarvo::SmoothingType::linear);
}
void easedGlide(benchmark::State& state)
{
    getProcValueWhileGliding(state, tarvo::SmoothingType::eased);
}
BENCHMARK(linearGlide)->Arg(1)->Arg(64)->Arg(512);
BENCHMARK(easedGlide)->Arg(1)->Arg(64)->Arg(512);
} // namespace
