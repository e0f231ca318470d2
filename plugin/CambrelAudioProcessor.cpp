#include "CambrelAudioProcessor.h"

#include "CambrelIdentity.h"

CambrelAudioProcessor::CambrelAudioProcessor() : tarvo::TarvoProcessor(cambrel::productInfo())
{
    addExternalParameter(abUid, "A / B", {}, {}, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, {},
                         [](const tarvo::Parameter&, float value) { return juce::String(value > 0.0f ? "B" : "A"); });
    addExternalParameter(levelUid, "Level", {}, "dB", juce::NormalisableRange<float>(-100.0f, 6.0f, 0.0f, 5.0f),
                         0.0f, {});
}

CambrelAudioProcessor::~CambrelAudioProcessor() = default;

void CambrelAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // The parameters have no smoothers, so the base's prepareToPlay is not needed.
    gainA.reset(sampleRate, rampLengthSeconds);
    gainB.reset(sampleRate, rampLengthSeconds);
}

void CambrelAudioProcessor::releaseResources() {}

void CambrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto levelGain = [this] { return juce::Decibels::decibelsToGain(parameterValue(levelUid)); };

    gainA.setTargetValue(parameterIntValue(abUid) == 0 ? levelGain() : 0.0f);
    gainB.setTargetValue(parameterIntValue(abUid) == 1 ? levelGain() : 0.0f);

    const auto numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    auto* left = buffer.getWritePointer(0);
    auto* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    const auto* bLeft = numChannels > 2 ? buffer.getReadPointer(2) : nullptr;
    const auto* bRight = numChannels > 3 ? buffer.getReadPointer(3) : bLeft;
    mix(left, right, bLeft, bRight, buffer.getNumSamples());
}

void CambrelAudioProcessor::mix(float* left, float* right, const float* bLeft, const float* bRight,
                                int numSamples) noexcept
{
    // Per sample: out = in * gainA, then out += gainB * b; both gains ramp
    // independently. Written as one pass per channel, with the products
    // rounded to float exactly as two separate passes would round them.
    const auto mixChannel = [](float* out, const float* b, const float* gA, const float* gB, int n) {
        if (out == nullptr)
            return;
        if (b != nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * gA[i] + gB[i] * b[i];
        else
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * gA[i];
    };

    const auto mixChannelSteady = [](float* out, const float* b, float gA, float gB, int n) {
        if (out == nullptr)
            return;
        if (b != nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * gA + gB * b[i];
        else
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * gA;
    };

    if (! gainA.isSmoothing() && ! gainB.isSmoothing())
    {
        mixChannelSteady(left, bLeft, gainA.getTargetValue(), gainB.getTargetValue(), numSamples);
        mixChannelSteady(right, bRight, gainA.getTargetValue(), gainB.getTargetValue(), numSamples);
        return;
    }

    float gainsA[chunkSize];
    float gainsB[chunkSize];
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const auto n = juce::jmin(chunkSize, numSamples - offset);
        gainA.fill(gainsA, n);
        gainB.fill(gainsB, n);
        mixChannel(left + offset, bLeft != nullptr ? bLeft + offset : nullptr, gainsA, gainsB, n);
        if (right != nullptr)
            mixChannel(right + offset, bRight != nullptr ? bRight + offset : nullptr, gainsA, gainsB, n);
    }
}

juce::AudioProcessorEditor* CambrelAudioProcessor::createEditor()
{
    return nullptr;
}

bool CambrelAudioProcessor::hasEditor() const
{
    return false;
}

juce::AudioProcessor* createPluginFilter()
{
    return new CambrelAudioProcessor();
}
