/*
 * Keeps one parameter's value as a single atomic float in user units and maps it to and from the
 * host's normalised [0, 1] through its NormalisableRange. Host writes and plug-in writes both
 * snap, clamp and filter through storeIfChanged, so only real numeric changes are stored and then
 * announced to listeners later on the message thread. A counter nests user actions into one host
 * gesture, and a timer closes timed actions. Unsmoothed reads for processing return the clamped
 * value, passed through conversionFunction when one is set.
 */
#include "processor/Parameter.h"

#include <cmath>

namespace tarvo
{
namespace
{
juce::NormalisableRange<float> makeRange(float minValue, float maxValue, float interval, float skew)
{
    return juce::NormalisableRange<float>(minValue, maxValue, interval, skew, false);
}
} // namespace

Parameter::Parameter(TarvoProcessor& owner, const juce::String& uidToUse, const juce::String& nameToUse,
                     const juce::String& shortNameToUse, const juce::String& labelToUse, float minValue,
                     float maxValue, float intervalValue, float defaultValueToUse, float skewFactor,
                     TextFunction textFunctionToUse)
    : Parameter(owner, uidToUse, nameToUse, shortNameToUse, labelToUse,
                makeRange(minValue, maxValue, intervalValue, skewFactor), defaultValueToUse,
                std::move(textFunctionToUse))
{
}

Parameter::Parameter(TarvoProcessor& owner, const juce::String& uidToUse, const juce::String& nameToUse,
                     const juce::String& shortNameToUse, const juce::String& labelToUse,
                     juce::NormalisableRange<float> rangeToUse, float defaultValueToUse,
                     TextFunction textFunctionToUse)
    : juce::RangedAudioParameter(juce::ParameterID{uidToUse}, nameToUse)
    , processor(owner)
    , range(std::move(rangeToUse))
    , value(defaultValueToUse)
    , defaultValue(defaultValueToUse)
    , uid(uidToUse)
    , name(nameToUse)
    , shortName(shortNameToUse.isEmpty() ? nameToUse : shortNameToUse)
    , label(labelToUse)
    , textFunction(std::move(textFunctionToUse))
{
}

Parameter::~Parameter()
{
    // The host may delete a processor while the message thread is telling
    // this parameter's listeners; wait for that before the list goes.
    stopAsyncUpdates();
    // Listeners must have removed themselves; they are not told.
    listeners.clear();
    stopTimer();
}

//==============================================================================
float Parameter::getValue() const
{
    // The result is kept in [0, 1] whatever the range conversion yields.
    return juce::jlimit(0.0f, 1.0f, range.convertTo0to1(value.load(std::memory_order_relaxed)));
}

void Parameter::setValue(float newValue)
{
    // The host value is clamped, mapped to user units and snapped to the grid: with range 0..10
    // and interval 1, 0.46 gives 4.6, which snaps to 5.
    const auto userValue = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, newValue)));
    if (storeIfChanged(userValue))
        triggerAsyncUpdate();
}

float Parameter::getDefaultValue() const
{
    return range.convertTo0to1(defaultValue);
}

juce::String Parameter::getName(int maximumStringLength) const
{
    return name.substring(0, maximumStringLength);
}

juce::String Parameter::getLabel() const
{
    return label;
}

int Parameter::getNumSteps() const
{
    // A continuous range reports 0; 0..10 with interval 0.5 gives 10 / 0.5 = 20.
    if (range.interval == 0.0f)
        return 0;
    return juce::roundToInt((range.end - range.start) / range.interval);
}

juce::String Parameter::getText(float normalisedValue, int) const
{
    const auto userValue = range.snapToLegalValue(range.convertFrom0to1(normalisedValue));
    // Always one decimal place plus the label, e.g. "2.5 dB"; maximumStringLength is ignored.
    return juce::String(userValue, 1) + " " + label;
}

float Parameter::getValueForText(const juce::String& text) const
{
    // Parses the leading number of the text and does not clamp the result into [0, 1].
    return range.convertTo0to1(text.getFloatValue());
}

bool Parameter::isOrientationInverted() const
{
    return false;
}

bool Parameter::isAutomatable() const
{
    return true;
}

bool Parameter::isMetaParameter() const
{
    return false;
}

//==============================================================================
void Parameter::prepareToPlay(double, int) {}

void Parameter::reset() {}

float Parameter::getProcValue(int)
{
    // stepSize has no effect here.
    return plainProcValue(value.load(std::memory_order_relaxed));
}

void Parameter::setUserValue(float newValue)
{
    // Tells listeners only; the host is not notified.
    if (storeIfChanged(legalise(newValue)))
        triggerAsyncUpdate();
}

void Parameter::setUserValueNotifyingHost(float newValue)
{
    if (!storeIfChanged(legalise(newValue)))
        return;

    // setValueNotifyingHost calls setValue, which finds the value already stored and triggers
    // nothing, so the explicit trigger below is what tells listeners.
    setValueNotifyingHost(getValue());
    triggerAsyncUpdate();
}

bool Parameter::isSmoothing() const
{
    return false;
}

//==============================================================================
float Parameter::getUserValue() const noexcept
{
    return clampToRange(value.load(std::memory_order_relaxed));
}

int Parameter::getUserValueInt() const noexcept
{
    // Truncates toward zero: 2.7 gives 2.
    return static_cast<int>(getUserValue());
}

void Parameter::setUserValueAsUserAction(float newValue)
{
    beginUserAction();
    setUserValueNotifyingHost(newValue);
    endUserAction();
}

bool Parameter::isOnOff() const noexcept
{
    // True for a range 0..interval, such as 0..1 with interval 1.
    return range.start == 0.0f && range.end == range.interval;
}

bool Parameter::isOn() const noexcept
{
    return getUserValue() != range.start;
}

ParamState Parameter::getState() const
{
    return {uid, getUserValue()};
}

void Parameter::setState(const ParamState& state)
{
    setUserValue(state.value);
}

juce::String Parameter::getUserValueText() const
{
    if (textFunction)
        return textFunction(*this, getUserValue());
    // 1000 is only a length limit, and getText ignores it.
    return getText(getValue(), 1000);
}

juce::String Parameter::userValueToText(float userValue) const
{
    if (textFunction)
        return textFunction(*this, userValue);
    // Without a text function, the user value goes to normalised and getText maps it back.
    return getText(range.convertTo0to1(userValue), 1000);
}

//==============================================================================
void Parameter::beginUserAction()
{
    // Only the outermost begin opens a host gesture, and the matching last end closes it.
    if (++userActionCount == 1)
        beginChangeGesture();
}

void Parameter::endUserAction()
{
    if (--userActionCount == 0)
        endChangeGesture();
}

void Parameter::beginUserTimedAction()
{
    // Repeat calls within 2000 ms only restart the timer without counting again, so the one expiry
    // removes exactly one count.
    if (!isTimerRunning())
        beginUserAction();
    startTimer(2000);
}

void Parameter::timerCallback()
{
    // Stopped so that the timer fires once for each timed action.
    if (--userActionCount == 0)
        endChangeGesture();
    stopTimer();
}

//==============================================================================
void Parameter::addListener(Listener* listener)
{
    // Null is ignored, and a listener already present is not added twice.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void Parameter::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

void Parameter::handleAsyncUpdate()
{
    // Last registered first; a listener may remove itself or others meanwhile.
    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        listeners.getUnchecked(i)->valueUpdated(this);
        // If a callback shrank the list, i is pulled back to its size so the next index stays
        // valid: with 3 listeners, a callback at i = 2 that removes two sets i to 1, then the loop
        // goes on at 0.
        i = juce::jmin(i, listeners.size());
    }
}

//==============================================================================
float Parameter::legalise(float userValue) const noexcept
{
    // Snaps to the grid first, then clamps, so the stored value is always within the range.
    return clampToRange(range.snapToLegalValue(userValue));
}

bool Parameter::isChange(float legalValue) const noexcept
{
    // NaN passes every clamp; a host or file sending one must not reach the signal path.
    return !std::isnan(legalValue) &&
           std::abs(legalValue - value.load(std::memory_order_relaxed)) >= changeThreshold;
}

bool Parameter::storeIfChanged(float legalValue) noexcept
{
    if (!isChange(legalValue))
        return false;
    // The relaxed store orders nothing else; the audio thread just sees the new float.
    value.store(legalValue, std::memory_order_relaxed);
    return true;
}

float Parameter::clampToRange(float userValue) const noexcept
{
    return juce::jlimit(range.start, range.end, userValue);
}

float Parameter::plainProcValue(float userValue) const
{
    const auto v = clampToRange(userValue);
    // The conversion gets the already clamped value.
    return conversionFunction ? conversionFunction(v) : v;
}
} // namespace tarvo
