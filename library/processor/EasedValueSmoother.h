#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace tarvo
{
/** Moves a normalised value to its target along a quadratic ease-in,
    ease-out curve: every change takes exactly `time` seconds, whatever its
    size, and passes the midpoint at half time. A new target during a change
    starts a new full-length curve from the value reached.

    Targets are set on the host's or the message thread while the audio
    thread steps. A setter only publishes the target, numbered, in one atomic
    word; the stepping thread alone moves the curve (start, progress,
    current) and takes up a new number at its next step. So a target set
    while a block is being stepped is never overwritten by that block: its
    curve starts with the next block, from the value the block reached.
    Every field is atomic, so each read is whole. */
template <typename FloatType> class EasedValueSmoother
{
    static_assert(sizeof(FloatType) == sizeof(uint32_t), "the target shares one word with its number");

public:
    void setSampleRate(double newSampleRate) noexcept
    {
        sampleRate.store(newSampleRate, std::memory_order_relaxed);
    }

    void setTime(double seconds) noexcept { time.store(seconds, std::memory_order_relaxed); }

    void setTarget(FloatType newTarget) noexcept
    {
        auto published = request.load(std::memory_order_relaxed);
        while (!request.compare_exchange_weak(published, pack(numberOf(published) + 1, newTarget),
                                              std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    void snapToTarget() noexcept
    {
        const auto published = request.load(std::memory_order_acquire);
        takenUp.store(numberOf(published), std::memory_order_relaxed);
        current.store(targetOf(published), std::memory_order_relaxed);
        progress.store(1.0, std::memory_order_relaxed);
    }

    /** True from a new target on, until its curve has ended. */
    bool isSmoothing() const noexcept
    {
        return progress.load(std::memory_order_relaxed) < 1.0 || hasNewTarget();
    }

    FloatType getCurrentValue() const noexcept { return current.load(std::memory_order_relaxed); }
    FloatType getTargetValue() const noexcept { return targetOf(request.load(std::memory_order_acquire)); }

    /** Takes up to steps steps along the curve. */
    void process(int steps) noexcept
    {
        const auto published = request.load(std::memory_order_acquire);
        auto now = current.load(std::memory_order_relaxed);
        if (numberOf(published) != takenUp.load(std::memory_order_relaxed))
        {
            // A new target: its curve starts here, from the value reached.
            takenUp.store(numberOf(published), std::memory_order_relaxed);
            start.store(now, std::memory_order_relaxed);
            progress.store(0.0, std::memory_order_relaxed);
        }

        const auto goal = targetOf(published);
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
    static uint64_t pack(uint32_t number, FloatType target) noexcept
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &target, sizeof bits);
        return (static_cast<uint64_t>(number) << 32) | bits;
    }

    static uint32_t numberOf(uint64_t published) noexcept { return static_cast<uint32_t>(published >> 32); }

    static FloatType targetOf(uint64_t published) noexcept
    {
        const auto bits = static_cast<uint32_t>(published);
        FloatType target;
        std::memcpy(&target, &bits, sizeof target);
        return target;
    }

    bool hasNewTarget() const noexcept
    {
        return numberOf(request.load(std::memory_order_acquire)) != takenUp.load(std::memory_order_relaxed);
    }

    std::atomic<double> time{0.1};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<uint64_t> request{0};  // the latest target and its number; written by setters
    std::atomic<uint32_t> takenUp{0};  // number of the target the curve heads for; stepping thread
    std::atomic<double> progress{1.0}; // 1 means the change is finished; stepping thread
    std::atomic<FloatType> start{0};   // stepping thread
    std::atomic<FloatType> current{0}; // stepping thread
};
} // namespace tarvo
