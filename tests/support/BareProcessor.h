#pragma once

#include "processor/TarvoProcessor.h"

namespace tarvo::test
{
/** A framework processor with no audio and no editor, for tests and
    benchmarks of what the framework itself does. Links tarvo_processor. */
class BareProcessor : public TarvoProcessor
{
public:
    explicit BareProcessor(const juce::String& productName = "Cambrel")
        : TarvoProcessor({productName, "Velquist", "1.0.0", 0x10000})
    {
    }

    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using TarvoProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
};
} // namespace tarvo::test
