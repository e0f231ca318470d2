#pragma once

#include <algorithm>
#include <atomic>

namespace tarvo
{
/** Moves a normalised value to its target along a quadratic ease-in,
    ease-out curve: every change takes exactly `time` seconds, whatever its
    size, and passes the midpoint at half time. A new target during a change
    starts a new full-length curve from the value reached.

    Same threading as ValueSmoother: relaxed atomics, each read whole. */
template <typename FloatType> class EasedValueSmoother
{
public:
    void setSampleRate(double newSampleRate) noexcept
    {
        sampleRate.store(newSampleRate, std::memory_order_relaxed);
    }

    void setTime(double seconds) noexcept { time.store(seconds, std::memory_order_relaxed); }

    void setTarget(FloatType newTarget) noexcept
    {
        start.store(current.load(std::memory_order_relaxed), std::memory_order_relaxed);
        target.store(newTarget, std::memory_order_relaxed);
        progress.store(0.0, std::memory_order_relaxed);
    }

    void snapToTarget() noexcept
    {
        current.store(target.load(std::memory_order_relaxed), std::memory_order_relaxed);
        progress.store(1.0, std::memory_order_relaxed);
    }

    bool isSmoothing() const noexcept { return progress.load(std::memory_order_relaxed) < 1.0; }

    FloatType getCurrentValue() const noexcept { return current.load(std::memory_order_relaxed); }
    FloatType getTargetValue() const noexcept { return target.load(std::memory_order_relaxed); }

    /** Takes up to steps steps along the curve. */
    void process(int steps) noexcept
    {
        auto now = current.load(std::memory_order_relaxed);
        const auto goal = target.load(std::memory_order_relaxed);
        if (now == goal)
            return;

        const auto from = static_cast<double>(start.load(std::memory_order_relaxed));
        const auto to = static_cast<double>(goal);
        const auto increment =
            1.0 / (time.load(std::memory_order_relaxed) * sampleRate.load(std::memory_order_relaxed));
        auto p = progress.load(std::memory_order_relaxed);

        for (int i = 0; i < steps && p < 1.0; ++i)
        {
            p = std::min(p + increment, 1.0);
            const auto eased = p < 0.5 ? 2.0 * p * p : 4.0 * p - 2.0 * p * p - 1.0;
            now = static_cast<FloatType>((1.0 - eased) * from + eased * to);
            // Landing on the target ends the change: the next call would
            // return before stepping and leave it unfinished for ever.
            if (now == goal)
                p = 1.0;
        }
        progress.store(p, std::memory_order_relaxed);
        current.store(now, std::memory_order_relaxed);
    }

private:
    std::atomic<double> time{0.1};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<double> progress{1.0}; // 1 means the change is finished
    std::atomic<FloatType> target{0};
    std::atomic<FloatType> start{0};
    std::atomic<FloatType> current{0};
};
} // namespace tarvo
