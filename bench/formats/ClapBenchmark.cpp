// The CLAP plug-in's process call through our CLAP host against the VST 2
// plug-in's processReplacing through our VST 2 host, the one processor, on
// the same 512-sample blocks at 48 kHz. The two take turns batch by batch, so
// both see the same load on a busy machine; each reports the median of its
// batches and the ratio CLAP / VST 2.
//
// Steady: no parameter changes. Automated: a new level in every block, as a
// value event at the block's start for CLAP and a setParameter call for VST 2.

#include "../support/BlockBatches.h"
#include "HostedEffect.h"
#include "HostedPlugin.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
using tarvo::bench::blockSize;
using Buffers = tarvo::bench::BlockBuffers;

void compare(benchmark::State& state, bool automated)
{
    tarvo::vst2host::LoadOptions options;
    options.sampleRate = 48000.0;
    options.blockSize = blockSize;
    auto vst2 = tarvo::vst2host::HostedEffect::load(CAMBREL_PLUGIN_PATH, options);
    auto clap = tarvo::claphost::HostedPlugin::load(CAMBREL_CLAP_PATH);
    if (vst2.effect == nullptr || !vst2.effect->resume() || clap.plugin == nullptr ||
        !clap.plugin->activate(48000.0, blockSize))
    {
        state.SkipWithError((vst2.error + clap.error).c_str());
        return;
    }
    Buffers vst2Buffers, clapBuffers;
    auto* raw = vst2.effect->rawEffect();
    auto& plugin = *clap.plugin;
    const float* clapIns[] = {clapBuffers.ins[0], clapBuffers.ins[1], clapBuffers.ins[2], clapBuffers.ins[3]};

    // Levels from -20 to -10 dB as normalised host values, the same for both.
    const auto normalised = [](int k)
    { return std::pow((-20.0f + static_cast<float>(k % 11) + 100.0f) / 106.0f, 5.0f); };

    const auto runVst2 = [&](int k)
    {
        if (automated)
            raw->setParameter(raw, 1, normalised(k));
        raw->processReplacing(raw, vst2Buffers.ins, vst2Buffers.outs, blockSize);
    };
    const auto runClap = [&](int k)
    {
        const tarvo::claphost::ParamChange change{0, 1, normalised(k)};
        plugin.process(clapIns, clapBuffers.outs, blockSize, &change, automated ? 1 : 0);
    };
    tarvo::bench::compareWithVst2(state, "clap", runVst2, runClap);
}

void BM_ClapProcessAgainstVst2Steady(benchmark::State& state)
{
    compare(state, false);
}

void BM_ClapProcessAgainstVst2Automated(benchmark::State& state)
{
    compare(state, true);
}
} // namespace

BENCHMARK(BM_ClapProcessAgainstVst2Steady)->Iterations(20000);
BENCHMARK(BM_ClapProcessAgainstVst2Automated)->Iterations(20000);
