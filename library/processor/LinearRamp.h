#pragma once

#include <cmath>

namespace tarvo
{
/** A value that moves linearly to its target over a fixed number of steps,
    with the rules of juce::SmoothedValue's linear mode: setting the target it
    already has does nothing, a ramp length of 0 jumps, a new target during a
    ramp starts a new full-length ramp from where the value is, and the last
    step lands exactly on the target.

    Step k of a ramp is computed as start + k * step rather than by adding
    step k times, so a whole block can be filled without a serial chain of
    additions (and so vectorised); the values differ from a running sum only
    by float rounding. Audio-thread safe: no allocation, no lock. */
class LinearRamp
{
public:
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

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        ++stepsTaken;
        current = countdown == 0 ? target : rampStart + step * static_cast<float>(stepsTaken);
        return current;
    }

    /** Writes the next numValues values, as numValues calls of getNextValue would. */
    void fill(float* destination, int numValues) noexcept
    {
        int i = 0;
        const int ramping = countdown < numValues ? countdown : numValues;
        if (ramping > 0)
        {
            const float base = rampStart;
            const float increment = step;
            const int first = stepsTaken + 1;
            for (; i < ramping; ++i)
                destination[i] = base + increment * static_cast<float>(first + i);

            countdown -= ramping;
            stepsTaken += ramping;
            if (countdown == 0)
                destination[ramping - 1] = target;
            current = destination[ramping - 1];
        }
        for (; i < numValues; ++i)
            destination[i] = target;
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
