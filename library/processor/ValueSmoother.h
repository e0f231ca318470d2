#pragma once

#include <atomic>
#include <cmath>

namespace tarvo
{
/** Moves a normalised value towards its target at a constant speed: a change
    across the whole range 0..1 takes `time` seconds, a smaller one
    proportionally less, and every glide ends exactly on the target.

    Targets are set on the host's or the message thread while the audio thread
    steps; every field is a relaxed atomic, so each read is whole. A target set
    during a step may mix with that step; nothing more is promised. */
template <typename FloatType> class ValueSmoother
{
public:
    void setSampleRate(double newSampleRate) noexcept
    {
        sampleRate.store(newSampleRate, std::memory_order_relaxed);
        delta.store(1.0 / (newSampleRate * time.load(std::memory_order_relaxed)), std::memory_order_relaxed);
    }

    void setTime(double seconds) noexcept
    {
        time.store(seconds, std::memory_order_relaxed);
        delta.store(1.0 / (seconds * sampleRate.load(std::memory_order_relaxed)), std::memory_order_relaxed);
    }

    void setTarget(FloatType newTarget) noexcept { target.store(newTarget, std::memory_order_relaxed); }

    void snapToTarget() noexcept
    {
        current.store(target.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }

    bool isSmoothing() const noexcept
    {
        const FloatType distance =
            std::abs(current.load(std::memory_order_relaxed) - target.load(std::memory_order_relaxed));
        return static_cast<double>(distance) > delta.load(std::memory_order_relaxed) * 0.001;
    }

    FloatType getCurrentValue() const noexcept { return current.load(std::memory_order_relaxed); }
    FloatType getTargetValue() const noexcept { return target.load(std::memory_order_relaxed); }

    /** Takes up to steps steps towards the target. */
    void process(int steps) noexcept
    {
        auto now = current.load(std::memory_order_relaxed);
        const auto goal = target.load(std::memory_order_relaxed);
        if (now == goal)
            return;

        const auto step = delta.load(std::memory_order_relaxed);
        for (int i = 0; i < steps && now != goal; ++i)
        {
            if (goal > now)
            {
                const auto next = static_cast<FloatType>(static_cast<double>(now) + step);
                now = next >= goal ? goal : next;
            }
            else
            {
                const auto next = static_cast<FloatType>(static_cast<double>(now) - step);
                now = next <= goal ? goal : next;
            }
        }
        current.store(now, std::memory_order_relaxed);
    }

private:
    std::atomic<double> time{0.1};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<double> delta{0.0}; // stays 0 until the time or the sample rate is set
    std::atomic<FloatType> target{0};
    std::atomic<FloatType> current{0};
};
} // namespace tarvo
