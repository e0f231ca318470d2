#include "CambrelAudioProcessor.h"

#include "CambrelAudioProcessorEditor.h"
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

float CambrelAudioProcessor::levelGain() noexcept
{
    const auto level = parameterValue(levelUid);
    if (level != cachedLevel)
    {
        cachedLevel = level;
        cachedLevelGain = juce::Decibels::decibelsToGain(level);
    }
    return cachedLevelGain;
}

void CambrelAudioProcessor::updateTargets() noexcept
{
    gainA.setTargetValue(parameterIntValue(abUid) == 0 ? levelGain() : 0.0f);
    gainB.setTargetValue(parameterIntValue(abUid) == 1 ? levelGain() : 0.0f);
}

void CambrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    updateTargets();

    const auto numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    auto* left = buffer.getWritePointer(0);
    auto* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    const auto* bLeft = numChannels > 2 ? buffer.getReadPointer(2) : nullptr;
    const auto* bRight = numChannels > 3 ? buffer.getReadPointer(3) : bLeft;
    mix(left, right, bLeft, bRight, left, right, buffer.getNumSamples());
}

void CambrelAudioProcessor::processOutOfPlace(const float* const* inputs, float* const* outputs,
                                              int numSamples) noexcept
{
    updateTargets();
    mix(inputs[0], inputs[1], inputs[2], inputs[3], outputs[0], outputs[1], numSamples);
}

void CambrelAudioProcessor::mix(const float* aLeft, const float* aRight, const float* bLeft, const float* bRight,
                                float* outLeft, float* outRight, int numSamples) noexcept
{
    // Per sample: out = a * gainA, then out += gainB * b, each product
    // rounded to float as two separate passes would round it. Both gains are
    // linear within a segment, so one fused pass per channel suffices.
    const auto mixChannel = [](const float* a, const float* b, float* out, const tarvo::LinearRamp::Segment& gA,
                               const tarvo::LinearRamp::Segment& gB, int n) {
        if (b != nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = a[i] * gA.valueAt(i) + gB.valueAt(i) * b[i];
        else
            for (int i = 0; i < n; ++i)
                out[i] = a[i] * gA.valueAt(i);
    };

    for (int done = 0; done < numSamples;)
    {
        const auto segmentA = gainA.nextSegment();
        const auto segmentB = gainB.nextSegment();
        const auto n = juce::jmin(numSamples - done, segmentA.length, segmentB.length);

        mixChannel(aLeft + done, bLeft != nullptr ? bLeft + done : nullptr, outLeft + done, segmentA, segmentB, n);
        if (outRight != nullptr && aRight != nullptr)
            mixChannel(aRight + done, bRight != nullptr ? bRight + done : nullptr, outRight + done, segmentA,
                       segmentB, n);

        gainA.advance(n);
        gainB.advance(n);
        done += n;
    }
}

juce::AudioProcessorEditor* CambrelAudioProcessor::createEditor()
{
    auto* newEditor = new CambrelAudioProcessorEditor(*this);
    editor = newEditor;
    return newEditor;
}

bool CambrelAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessor* createPluginFilter()
{
    return new CambrelAudioProcessor();
}
