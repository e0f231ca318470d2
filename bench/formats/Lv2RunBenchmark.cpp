// The LV2 wrapper's cost: the LV2 run call through our lilv host against the
// VST 2 plug-in's processReplacing through our VST 2 host, both the one
// processor, on the same 512-sample blocks at 48 kHz. The two take turns
// batch by batch, so both see the same load on a busy machine; each reports
// the median of its batches and the ratio LV2 / VST 2.
//
// Steady: no parameter changes. Automated: a new level in every block, as a
// patch:Set message for LV2 and a setParameter call for VST 2.

#include "HostedEffect.h"
#include "Lv2Plugin.h"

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
    std::string error;
};

Plugins loadBoth()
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
    plugins.vst2 = std::move(vst2.effect);
    plugins.lv2 = std::move(lv2.plugin);
    return plugins;
}

void compare(benchmark::State& state, bool automated)
{
    auto plugins = loadBoth();
    if (plugins.lv2 == nullptr)
    {
        state.SkipWithError(plugins.error.c_str());
        return;
    }
    Buffers vst2Buffers, lv2Buffers;
    auto* raw = plugins.vst2->rawEffect();
    auto& lv2 = *plugins.lv2;
    const auto level = lv2.findParameter("level");
    const float* lv2Ins[] = {lv2Buffers.ins[0], lv2Buffers.ins[1], lv2Buffers.ins[2], lv2Buffers.ins[3]};

    // Levels from -20 to -10 dB, as normalised host values for VST 2 and in dB for LV2.
    const auto decibels = [](int k) { return -20.0f + static_cast<float>(k % 11); };
    const auto normalised = [&](int k) { return std::pow((decibels(k) + 100.0f) / 106.0f, 5.0f); };

    const auto runVst2 = [&](int k)
    {
        if (automated)
            raw->setParameter(raw, 1, normalised(k));
        raw->processReplacing(raw, vst2Buffers.ins, vst2Buffers.outs, blockSize);
    };
    const auto runLv2 = [&](int k)
    {
        if (automated)
            lv2.setParameter(level, decibels(k));
        lv2.process(lv2Ins, lv2Buffers.outs, blockSize);
    };
    for (int k = 0; k < 20; ++k) // past the start-up fade
    {
        runVst2(k);
        runLv2(k);
    }

    std::vector<double> vst2Batches, lv2Batches;
    for (auto _ : state)
    {
        vst2Batches.push_back(timeBatch(runVst2));
        lv2Batches.push_back(timeBatch(runLv2));
    }
    const auto vst2Ns = nanosecondsPerSample(vst2Batches);
    const auto lv2Ns = nanosecondsPerSample(lv2Batches);
    state.counters["vst2_ns_per_sample"] = vst2Ns;
    state.counters["lv2_ns_per_sample"] = lv2Ns;
    state.counters["lv2_to_vst2"] = lv2Ns / vst2Ns;
    state.SetItemsProcessed(state.iterations() * 2 * blocksPerBatch * blockSize);
}

void BM_Lv2RunAgainstVst2Steady(benchmark::State& state)
{
    compare(state, false);
}

void BM_Lv2RunAgainstVst2Automated(benchmark::State& state)
{
    compare(state, true);
}
} // namespace

BENCHMARK(BM_Lv2RunAgainstVst2Steady)->Iterations(20000);
BENCHMARK(BM_Lv2RunAgainstVst2Automated)->Iterations(20000);
