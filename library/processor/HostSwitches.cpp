/*
 * Lets the plug-in format wrappers treat two-state Parameter objects as switches. switchStates
 * recognises such parameters, and the other two functions translate between normalised values and
 * the two state texts. Every other parameter keeps its own conversions.
 */
#include "processor/HostSwitches.h"

#include "processor/Parameter.h"

namespace tarvo
{
std::optional<SwitchStates> switchStates(const juce::AudioProcessorParameter& parameter)
{
    // Only our own Parameter type can be a switch. Any other parameter, or one that is not on/off,
    // gets nullopt.
    const auto* ours = dynamic_cast<const Parameter*>(&parameter);
    if (ours == nullptr || !ours->isOnOff())
        return std::nullopt;
    const auto& range = ours->getUserRange();
    return SwitchStates{range.start, range.end, ours->userValueToText(range.start),
                        ours->userValueToText(range.end)};
}

juce::String hostDisplayText(const juce::AudioProcessorParameter& parameter, float normalisedValue,
                             int maximumLength)
{
    if (const auto states = switchStates(parameter))
    {
        // The cast is valid here because switchStates returns states only for a Parameter.
        const auto& range = static_cast<const Parameter&>(parameter).getUserRange();
        // The value is snapped before the comparison, so any value that does not snap to the off
        // end shows the on text. With 0..1 in steps of 1, 0.7 snaps to 1.
        const auto userValue = range.snapToLegalValue(range.convertFrom0to1(normalisedValue));
        return userValue != states->offValue ? states->onText : states->offText;
    }
    return parameter.getText(normalisedValue, maximumLength);
}

float hostValueForText(const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    if (const auto states = switchStates(parameter))
    {
        const auto& range = static_cast<const Parameter&>(parameter).getUserRange();
        // The text is matched trimmed and in any case, so " on " chooses the on state. Unmatched
        // text goes to the parameter's own reading.
        const auto trimmed = text.trim();
        if (trimmed.equalsIgnoreCase(states->offText))
            return range.convertTo0to1(states->offValue);
        if (trimmed.equalsIgnoreCase(states->onText))
            return range.convertTo0to1(states->onValue);
    }
    return parameter.getValueForText(text);
}
} // namespace tarvo
