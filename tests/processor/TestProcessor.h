#pragma once

#include "processor/TarvoProcessor.h"

namespace tarvo::test
{
/** A bare framework processor for tests: no audio, no editor. */
class TestProcessor : public TarvoProcessor
{
public:
    TestProcessor() : TarvoProcessor({"Cambrel", "Velquist", "1.0.0", 0x10000}) {}

    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using TarvoProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    /** A plain host-visible parameter with a range, interval and skew. */
    Parameter* addPlain(const juce::String& uid, float start, float end, float interval = 0.0f, float defaultValue = 0.0f,
                        const juce::String& label = {}, Parameter::TextFunction text = {}, float skew = 1.0f)
    {
        return addExternalParameter(uid, uid + " name", {}, label,
                                    juce::NormalisableRange<float>(start, end, interval, skew), defaultValue, {},
                                    std::move(text));
    }
};

/** Records the gestures and changes that a processor reports to its host. */
struct HostNotifications : juce::AudioProcessorListener
{
    int begins = 0;
    int ends = 0;
    juce::Array<float> changes;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override { changes.add(value); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};

/** Counts valueUpdated calls. */
struct CountingListener : Parameter::Listener
{
    int calls = 0;
    void valueUpdated(Parameter*) override { ++calls; }
};
} // namespace tarvo::test
