// The format wrappers' cost: the LV2 run call through our lilv host, and the
// VST3 process call through our VST3 host, each against the VST 2 plug-in's
// processReplacing through our VST 2 host, all the one processor, on the same
// 512-sample blocks at 48 kHz. The two compared take turns batch by batch, so
// both see the same load on a busy machine; each reports the median of its
// batches and the ratio wrapper / VST 2.
//
// Steady: no parameter changes. Automated: a new level in every block, as a
// patch:Set message for LV2, a parameter change in the block's changes for
// VST3 and a setParameter call for VST 2.

#include "../support/BlockBatches.h"
#include "HostedEffect.h"
#include "Lv2Plugin.h"
#include "Vst3Plugin.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using tarvo::lv2host::Lv2Plugin;
using tarvo::vst2host::HostedEffect;
using tarvo::vst3host::Vst3Plugin;

using tarvo::bench::blockSize;
using Buffers = tarvo::bench::BlockBuffers;

struct Plugins
{
    std::unique_ptr<HostedEffect> vst2;
    std::unique_ptr<Lv2Plugin> lv2;
    std::unique_ptr<Vst3Plugin> vst3;
    std::string error;
};

Plugins loadAll()
{
    Plugins plugins;
    tarvo::vst2host::LoadOptions options;
    options.sampleRate = 48000.0;
    options.blockSize = blockSize;
    auto vst2 = HostedEffect::load(CAMBREL_PLUGIN_PATH, options);
    if (vst2.effect == nullptr || !vst2.effect->resume())
    {
        plugins.error = "VST 2 plug-in: " + vst2.error;
        return plugins;
    }
    setenv("LV2_PATH", CAMBREL_LV2_FOLDER, 1);
    auto lv2 = Lv2Plugin::load(CAMBREL_LV2_URI, 48000.0, blockSize);
    if (lv2.plugin == nullptr)
    {
        plugins.error = "LV2 plug-in: " + lv2.error;
        return plugins;
    }
    lv2.plugin->activate();
    auto vst3 = Vst3Plugin::load(CAMBREL_VST3_BUNDLE, 48000.0, blockSize);
    if (vst3.plugin == nullptr || !vst3.plugin->activate())
    {
        plugins.error = "VST3 plug-in: " + vst3.error;
        return plugins;
    }
    plugins.vst2 = std::move(vst2.effect);
    plugins.lv2 = std::move(lv2.plugin);
    plugins.vst3 = std::move(vst3.plugin);
    return plugins;
}

enum class Wrapper
{
    lv2,
    vst3
};

void compare(benchmark::State& state, Wrapper wrapper, bool automated)
{
    auto plugins = loadAll();
    if (plugins.vst3 == nullptr)
    {
        state.SkipWithError(plugins.error.c_str());
        return;
    }
    Buffers vst2Buffers, otherBuffers;
    auto* raw = plugins.vst2->rawEffect();
    auto& lv2 = *plugins.lv2;
    auto& vst3 = *plugins.vst3;
    const auto lv2Level = lv2.findParameter("level");
    const auto vst3Level = vst3.findParameter("Level");
    const float* otherIns[] = {otherBuffers.ins[0], otherBuffers.ins[1], otherBuffers.ins[2],
                               otherBuffers.ins[3]};

    // Levels from -20 to -10 dB, as normalised host values for VST 2 and in dB for LV2.
    const auto decibels = [](int k) { return -20.0f + static_cast<float>(k % 11); };
    const auto normalised = [&](int k) { return std::pow((decibels(k) + 100.0f) / 106.0f, 5.0f); };

    const auto runVst2 = [&](int k)
    {
        if (automated)
            raw->setParameter(raw, 1, normalised(k));
        raw->processReplacing(raw, vst2Buffers.ins, vst2Buffers.outs, blockSize);
    };
    const auto runOther = [&](int k)
    {
        if (wrapper == Wrapper::lv2)
        {
            if (automated)
                lv2.setParameter(lv2Level, decibels(k));
            lv2.process(otherIns, otherBuffers.outs, blockSize);
        }
        else
        {
            if (automated)
                vst3.setParameter(vst3Level, normalised(k));
            vst3.process(otherIns, otherBuffers.outs, blockSize);
        }
    };
    tarvo::bench::compareWithVst2(state, wrapper == Wrapper::lv2 ? "lv2" : "vst3", runVst2, runOther);
}

void BM_Lv2RunAgainstVst2Steady(benchmark::State& state)
{
    compare(state, Wrapper::lv2, false);
}

void BM_Lv2RunAgainstVst2Automated(benchmark::State& state)
{
    compare(state, Wrapper::lv2, true);
}

void BM_Vst3ProcessAgainstVst2Steady(benchmark::State& state)
{
    compare(state, Wrapper::vst3, false);
}

void BM_Vst3ProcessAgainstVst2Automated(benchmark::State& state)
{
    compare(state, Wrapper::vst3, true);
}
} // namespace

BENCHMARK(BM_Lv2RunAgainstVst2Steady)->Iterations(20000);
BENCHMARK(BM_Lv2RunAgainstVst2Automated)->Iterations(20000);
BENCHMARK(BM_Vst3ProcessAgainstVst2Steady)->Iterations(20000);
BENCHMARK(BM_Vst3ProcessAgainstVst2Automated)->Iterations(20000);
