#pragma once

#include "processor/EasedValueSmoother.h"
#include "processor/Parameter.h"
#include "processor/ValueSmoother.h"

namespace tarvo
{
/** A parameter whose processing value glides to every new value instead of
    jumping. The smoother works on the normalised value, so on a skewed range
    the glide follows the host's scale. getProcValue advances it by the number
    of samples that the caller's read stands for. */
template <typename Smoother> class SmoothedParameter : public Parameter
{
public:
    SmoothedParameter(TarvoProcessor& owner, const juce::String& uidToUse, const juce::String& nameToUse,
                      const juce::String& shortNameToUse, const juce::String& labelToUse,
                      juce::NormalisableRange<float> rangeToUse, float defaultValueToUse,
                      TextFunction textFunctionToUse = {})
        : Parameter(owner, uidToUse, nameToUse, shortNameToUse, labelToUse, std::move(rangeToUse),
                    defaultValueToUse, std::move(textFunctionToUse))
    {
        // The smoother still stands at 0: until reset() it glides up from the range start.
        retarget();
    }

    void setValue(float newValue) override
    {
        const auto userValue =
            range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, newValue)));
        if (!glideTo(userValue))
            return;
        triggerAsyncUpdate();
    }

    void prepareToPlay(double sampleRate, int) override { smoother.setSampleRate(sampleRate); }

    void reset() override { smoother.snapToTarget(); }

    /** The value before the step: the first read after a change still gives the old value. */
    float getProcValue(int stepSize) override
    {
        // The value is read before the smoother is asked: a value that is
        // already new comes with its glide (see glideTo).
        const auto userValue = value.load(std::memory_order_acquire);
        if (!smoother.isSmoothing())
            return plainProcValue(userValue);

        const auto smoothed = range.convertFrom0to1(smoother.getCurrentValue());
        smoother.process(stepSize);
        return conversionFunction ? conversionFunction(smoothed) : smoothed;
    }

    void setUserValue(float newValue) override
    {
        if (!glideTo(legalise(newValue)))
            return;
        triggerAsyncUpdate();
    }

    void setUserValueNotifyingHost(float newValue) override
    {
        if (!glideTo(legalise(newValue)))
            return;
        setValueNotifyingHost(getValue());
        triggerAsyncUpdate();
    }

    bool isSmoothing() const override { return smoother.isSmoothing(); }

    Smoother& getSmoother() noexcept { return smoother; }

private:
    void retarget() noexcept
    {
        smoother.setTarget(range.convertTo0to1(value.load(std::memory_order_relaxed)));
    }

    /** Stores a legal value if it is a change, and starts its glide. The
        smoother hears of it first and the value is published after it, so
        the audio thread never reads the new value without its glide (and
        jumps to it for a block). True when stored. */
    bool glideTo(float legalValue) noexcept
    {
        if (!isChange(legalValue))
            return false;
        smoother.setTarget(range.convertTo0to1(legalValue));
        value.store(legalValue, std::memory_order_release);
        return true;
    }

    Smoother smoother;
};

using LinearSmoothedParameter = SmoothedParameter<ValueSmoother<float>>;
using EasedSmoothedParameter = SmoothedParameter<EasedValueSmoother<float>>;
} // namespace tarvo
