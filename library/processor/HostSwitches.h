#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace tarvo
{
/** The two states of a switch as the plug-in formats declare them: the
    user values at each end of the range and the texts the parameter gives
    them ("A"/"B", "Off"/"On"). */
struct SwitchStates
{
    float offValue = 0.0f;
    float onValue = 1.0f;
    juce::String offText;
    juce::String onText;
};

/** The states of one of our parameters that has exactly two (a 0..1 range in
    steps of 1), so that the formats that can say so (VST3, LV2) show it as a
    switch; nothing for any other parameter. */
std::optional<SwitchStates> switchStates(const juce::AudioProcessorParameter& parameter);

/** The text a format shows for a normalised value: a switch's state text,
    chosen by the parameter's own snapping (0.7 is "B"), otherwise the
    parameter's own text. */
juce::String hostDisplayText(const juce::AudioProcessorParameter& parameter, float normalisedValue,
                             int maximumLength);

/** The normalised value for a text a host passes back: a switch's state text
    (in any case) gives that state, anything else the parameter's own reading. */
float hostValueForText(const juce::AudioProcessorParameter& parameter, const juce::String& text);
} // namespace tarvo
