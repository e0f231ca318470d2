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

#include "HostedEffect.h"
#include "Lv2Plugin.h"
#include "Vst3Plugin.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using tarvo::lv2host::Lv2Plugin;
using tarvo::vst2host::HostedEffect;
using tarvo::vst3host::Vst3Plugin;

constexpr int blockSize = 512;
constexpr int blocksPerBatch = 4;

struct Buffers
{
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(4, std::vector<float>(blockSize));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(blockSize));
    float* ins[4];
    float* outs[2];

    Buffers()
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

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double nanosecondsPerSample(const std::vector<double>& batches)
{
    return median(batches) * 1e9 / (blocksPerBatch * blockSize);
}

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
    for (int k = 0; k < 20; ++k) // past the start-up fade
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
    const std::string name = wrapper == Wrapper::lv2 ? "lv2" : "vst3";
    state.counters["vst2_ns_per_sample"] = vst2Ns;
    state.counters[name + "_ns_per_sample"] = otherNs;
    state.counters[name + "_to_vst2"] = otherNs / vst2Ns;
    state.SetItemsProcessed(state.iterations() * 2 * blocksPerBatch * blockSize);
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
