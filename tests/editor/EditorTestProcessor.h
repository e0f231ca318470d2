#pragma once

#include "support/BareProcessor.h"

#include <cstdlib>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo::test
{
/** Every editor starts the online checks; in tests they go to a closed local
    port instead of the maker's web site. */
inline void keepNoticeChecksLocal()
{
    setenv("TARVO_WEBSITE_URL_OVERRIDE", "http://127.0.0.1:9", 1);
}

/** A bare framework processor whose parameters the editor tests bind controls to. */
class EditorTestProcessor : public BareProcessor
{
public:
    Parameter* add(const juce::String& uid, float start, float end, float interval = 0.0f,
                   float defaultValue = 0.0f, const juce::String& label = {},
                   Parameter::TextFunction text = {}, float skew = 1.0f)
    {
        return addExternalParameter(uid, uid + " name", uid + " short", label,
                                    juce::NormalisableRange<float>(start, end, interval, skew), defaultValue,
                                    {}, std::move(text));
    }

    /** The product's two parameters, as the plug-in registers them. */
    Parameter* addAb()
    {
        return addExternalParameter(
            "ab", "A / B", {}, {}, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, {},
            [](const Parameter&, float v) { return juce::String(v > 0.0f ? "B" : "A"); });
    }
    Parameter* addLevel()
    {
        return addExternalParameter("level", "Level", {}, "dB",
                                    juce::NormalisableRange<float>(-100.0f, 6.0f, 0.0f, 5.0f), 0.0f, {});
    }
};

/** What the processor reports to its host: gestures and changed values. */
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder(juce::AudioProcessor& p)
        : processor(p)
    {
        processor.addListener(this);
    }
    ~HostRecorder() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override
    {
        changes.add(value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }

    juce::AudioProcessor& processor;
    int begins = 0;
    int ends = 0;
    juce::Array<float> changes;
};

/** Counts valueUpdated calls. */
struct CountingListener : Parameter::Listener
{
    void valueUpdated(Parameter*) override { ++calls; }
    int calls = 0;
};

/** A synthetic mouse event on a component, as the framework would deliver it. */
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, int modifiers,
                                juce::Point<float> downPosition, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(modifiers),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1, dragged);
}

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, int modifiers)
{
    return mouseAt(component, position, modifiers, position);
}

constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
constexpr int rightButton = juce::ModifierKeys::rightButtonModifier;
constexpr int middleButton = juce::ModifierKeys::middleButtonModifier;
constexpr int altKey = juce::ModifierKeys::altModifier;
} // namespace tarvo::test
