#pragma once

#include <climits>
#include <cmath>

namespace tarvo
{
/** A value that moves linearly to its target over a fixed number of steps,
    with the rules of juce::SmoothedValue's linear mode: setting the target it
    already has does nothing, a ramp length of 0 jumps, a new target during a
    ramp starts a new full-length ramp from where the value is, and the last
    step lands exactly on the target.

    Step k of a ramp is computed as start + k * increment rather than by
    adding the increment k times, so a block's worth of values has no serial
    chain of additions and a loop over them vectorises; the values differ
    from a running sum only by float rounding. Audio-thread safe: no
    allocation, no lock. */
class LinearRamp
{
public:
    /** A stretch of samples whose values are base + increment * (first + i). */
    struct Segment
    {
        float base;
        float increment;
        int first;
        int length;

        float valueAt(int i) const noexcept { return base + increment * static_cast<float>(first + i); }
    };

    /** Sets the ramp length to floor(seconds * sampleRate) steps and jumps to the target. */
    void reset(double sampleRate, double rampLengthInSeconds) noexcept
    {
        stepsToTarget = static_cast<int>(std::floor(rampLengthInSeconds * sampleRate));
        setCurrentAndTargetValue(target);
    }

    void setCurrentAndTargetValue(float newValue) noexcept
    {
        target = current = rampStart = newValue;
        countdown = 0;
        stepsTaken = 0;
        step = 0.0f;
    }

    void setTargetValue(float newValue) noexcept
    {
        if (newValue == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue(newValue);
            return;
        }

        target = newValue;
        rampStart = current;
        countdown = stepsToTarget;
        stepsTaken = 0;
        step = (target - rampStart) / static_cast<float>(countdown);
    }

    /** The values from the next one on, up to where they change form: the
        ramp's steps before its last, then the target for good. A constant
        segment has increment 0, so base + 0 * x is exactly the target. */
    Segment nextSegment() const noexcept
    {
        if (countdown > 1)
            return {rampStart, step, stepsTaken + 1, countdown - 1};
        return {target, 0.0f, 0, INT_MAX};
    }

    /** Moves on by numValues values, as that many getNextValue calls would. */
    void advance(int numValues) noexcept
    {
        if (countdown <= 0 || numValues <= 0)
            return;
        const int taken = numValues < countdown ? numValues : countdown;
        countdown -= taken;
        stepsTaken += taken;
        current = countdown == 0 ? target : rampStart + step * static_cast<float>(stepsTaken);
    }

    float getNextValue() noexcept
    {
        advance(1);
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getRampLengthInSteps() const noexcept { return stepsToTarget; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float rampStart = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsTaken = 0;
    int stepsToTarget = 0;
};
} // namespace tarvo
