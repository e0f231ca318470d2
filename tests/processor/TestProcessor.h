#pragma once

#include "support/BareProcessor.h"

namespace tarvo::test
{
/** A bare processor with a shorthand for plain parameters. */
class TestProcessor : public BareProcessor
{
public:
    /** A plain host-visible parameter with a range, interval and skew. */
    Parameter* addPlain(const juce::String& uid, float start, float end, float interval = 0.0f,
                        float defaultValue = 0.0f, const juce::String& label = {},
                        Parameter::TextFunction text = {}, float skew = 1.0f)
    {
        return addExternalParameter(uid, uid + " name", {}, label,
                                    juce::NormalisableRange<float>(start, end, interval, skew), defaultValue,
                                    {}, std::move(text));
    }
};

/** Records the gestures and changes that a processor reports to its host. */
struct HostNotifications : juce::AudioProcessorListener
{
    int begins = 0;
    int ends = 0;
    juce::Array<float> changes;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override
    {
        changes.add(value);
    }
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
