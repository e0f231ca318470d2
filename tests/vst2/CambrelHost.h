#pragma once

#include "HostedEffect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <vector>

namespace cambrel::test
{
using tarvo::vst2host::HostedEffect;

/** Loads the built Cambrel.so through its entry point, failing the test if the host refuses it. */
inline std::unique_ptr<HostedEffect> loadCambrel(double sampleRate = 48000.0, int blockSize = 512)
{
    tarvo::vst2host::LoadOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    auto loaded = HostedEffect::load(CAMBREL_PLUGIN_PATH, options);
    EXPECT_NE(loaded.effect, nullptr) << loaded.error;
    return std::move(loaded.effect);
}

/** An ordinary state chunk ("level" at -20 dB, program 0) whose state tree,
    the "valueTree" attribute, is the given text. */
inline std::string chunkWithStateTree(const std::string& tree)
{
    juce::XmlElement state("state");
    state.setAttribute("valueTree", juce::String(tree));
    state.setAttribute("program", 0);
    auto* param = state.createNewChildElement("param");
    param->setAttribute("uid", "level");
    param->setAttribute("val", -20.0);
    return state.toString().toStdString();
}

/** Four input channels with distinct, varied signals: A on 0/1, B on 2/3. */
struct FourChannelSignal
{
    std::vector<std::vector<float>> channels;

    explicit FourChannelSignal(int numSamples)
        : channels(4, std::vector<float>(static_cast<size_t>(numSamples)))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = static_cast<float>(i);
            channels[0][static_cast<size_t>(i)] = 0.5f * std::sin(0.011f * t);
            channels[1][static_cast<size_t>(i)] = 0.4f * std::cos(0.017f * t);
            channels[2][static_cast<size_t>(i)] = 0.3f * std::sin(0.023f * t + 1.0f);
            channels[3][static_cast<size_t>(i)] = -0.6f * std::cos(0.005f * t);
        }
    }

    float sample(int channel, int i) const
    {
        return channels[static_cast<size_t>(channel)][static_cast<size_t>(i)];
    }
};

/** Calls processReplacing directly on the raw record, in blocks of the given
    sizes (cycled), with the host's own buffers: separate or in place. */
inline std::vector<std::vector<float>> processRaw(HostedEffect& effect, const FourChannelSignal& signal,
                                                  const std::vector<int>& blockSizes, bool inPlace)
{
    const auto total = static_cast<int>(signal.channels[0].size());
    auto work = signal.channels; // in place: outputs overwrite inputs 0 and 1
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(total), 99.0f));
    auto* raw = effect.rawEffect();

    size_t next = 0;
    for (int offset = 0; offset < total;)
    {
        const int n = std::min(blockSizes[next++ % blockSizes.size()], total - offset);
        float* ins[4];
        float* outs[2];
        for (int c = 0; c < 4; ++c)
            ins[c] = work[static_cast<size_t>(c)].data() + offset;
        for (int c = 0; c < 2; ++c)
            outs[c] = inPlace ? ins[c] : outputs[static_cast<size_t>(c)].data() + offset;
        raw->processReplacing(raw, ins, outs, n);
        offset += n;
    }

    if (inPlace)
        return {work[0], work[1]};
    return outputs;
}
} // namespace cambrel::test
