#pragma once

#include "processor/LinearRamp.h"
#include "processor/TarvoProcessor.h"

/** The A/B comparator: passes signal A (channels 0 and 1) or signal B
    (channels 2 and 3) to the stereo output at the chosen level, with every
    gain change ramped over 50 ms so switching makes no click. */
class CambrelAudioProcessor : public tarvo::TarvoProcessor
{
public:
    CambrelAudioProcessor();
    ~CambrelAudioProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using tarvo::TarvoProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    static constexpr double rampLengthSeconds = 0.05;

private:
    static constexpr int chunkSize = 256;

    void mix(float* left, float* right, const float* bLeft, const float* bRight, int numSamples) noexcept;

    // The uids as strings made once, so the per-block lookups allocate nothing.
    const juce::String abUid{"ab"};
    const juce::String levelUid{"level"};

    tarvo::LinearRamp gainA; // touched only by prepareToPlay and processBlock
    tarvo::LinearRamp gainB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CambrelAudioProcessor)
};

/** The product's factory, called by the plug-in's entry point. */
juce::AudioProcessor* createPluginFilter();
