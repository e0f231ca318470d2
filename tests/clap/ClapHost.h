#pragma once

#include "HostedEffect.h"
#include "HostedPlugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace cambrel::test
{
using tarvo::claphost::HostedPlugin;
using tarvo::claphost::ParamChange;

/** Parameter ids: the registration order, which projects keep. */
namespace ParamId
{
constexpr tarvo::clap::Id ab = 0;
constexpr tarvo::clap::Id level = 1;
constexpr tarvo::clap::Id match = 2;
constexpr tarvo::clap::Id align = 3;
constexpr tarvo::clap::Id delta = 4;
} // namespace ParamId

/** Loads the built Cambrel.clap through its entry record, failing the test if the host refuses it. */
inline std::unique_ptr<HostedPlugin> loadClap()
{
    auto loaded = HostedPlugin::load(CAMBREL_CLAP_PATH);
    EXPECT_NE(loaded.plugin, nullptr) << loaded.error;
    return std::move(loaded.plugin);
}

/** The VST 2 plug-in, the reference for what the same processor does. */
inline std::unique_ptr<tarvo::vst2host::HostedEffect> loadVst2(int blockSize = 512)
{
    tarvo::vst2host::LoadOptions options;
    options.sampleRate = 48000.0;
    options.blockSize = blockSize;
    auto loaded = tarvo::vst2host::HostedEffect::load(CAMBREL_VST2_PATH, options);
    EXPECT_NE(loaded.effect, nullptr) << loaded.error;
    return std::move(loaded.effect);
}

/** Four distinct, varied channels: A left and right, B left and right. */
inline std::vector<std::vector<float>> fourChannels(int numSamples)
{
    std::vector<std::vector<float>> channels(4, std::vector<float>(static_cast<size_t>(numSamples)));
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = static_cast<float>(i);
        const auto s = static_cast<size_t>(i);
        channels[0][s] = 0.5f * std::sin(0.011f * t);
        channels[1][s] = 0.4f * std::cos(0.017f * t);
        channels[2][s] = 0.3f * std::sin(0.023f * t + 1.0f);
        channels[3][s] = -0.6f * std::cos(0.005f * t);
    }
    return channels;
}

/** A change at a frame of a whole render. */
struct TimedChange
{
    int frame;
    tarvo::clap::Id id;
    double value;
};

/** Renders the signal through an active CLAP plug-in in blocks of blockSize,
    each change sent as an event at its offset in the block that holds it.
    The signal's four channels go over the input ports in order. */
inline std::vector<std::vector<float>> renderClap(HostedPlugin& plugin,
                                                  const std::vector<std::vector<float>>& signal,
                                                  int blockSize, const std::vector<TimedChange>& changes = {})
{
    const auto total = static_cast<int>(signal[0].size());
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(total), 99.0f));
    for (int offset = 0; offset < total;)
    {
        const int n = std::min(blockSize, total - offset);
        const float* ins[4];
        float* outs[2];
        for (size_t c = 0; c < 4; ++c)
            ins[c] = signal[c].data() + offset;
        for (size_t c = 0; c < 2; ++c)
            outs[c] = out[c].data() + offset;
        std::vector<ParamChange> events;
        for (const auto& change : changes)
            if (change.frame >= offset && change.frame < offset + n)
                events.push_back({static_cast<uint32_t>(change.frame - offset), change.id, change.value});
        EXPECT_EQ(plugin.process(ins, outs, static_cast<uint32_t>(n), events.data(), events.size()),
                  tarvo::clap::ProcessResult::continueProcessing);
        offset += n;
    }
    return out;
}

/** The same through the VST 2 plug-in: blocks cut at every change, as a host does for automation. */
inline std::vector<std::vector<float>> renderVst2(tarvo::vst2host::HostedEffect& effect,
                                                  const std::vector<std::vector<float>>& signal,
                                                  int blockSize, const std::vector<TimedChange>& changes = {})
{
    const auto total = static_cast<int>(signal[0].size());
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(total), 99.0f));
    auto* raw = effect.rawEffect();
    for (int offset = 0; offset < total;)
    {
        for (const auto& change : changes)
            if (change.frame == offset)
                raw->setParameter(raw, static_cast<int32_t>(change.id), static_cast<float>(change.value));
        int end = std::min(offset + blockSize, total);
        for (const auto& change : changes)
            if (change.frame > offset && change.frame < end)
                end = change.frame;
        float* ins[4];
        float* outs[2];
        std::vector<std::vector<float>> copy(4);
        for (size_t c = 0; c < 4; ++c)
        {
            copy[c].assign(signal[c].begin() + offset, signal[c].begin() + end);
            ins[c] = copy[c].data();
        }
        for (size_t c = 0; c < 2; ++c)
            outs[c] = out[c].data() + offset;
        raw->processReplacing(raw, ins, outs, end - offset);
        offset = end;
    }
    return out;
}
} // namespace cambrel::test
