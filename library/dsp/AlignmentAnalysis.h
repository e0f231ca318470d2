#pragma once

#include <cstdint>

namespace tarvo::dsp
{
/** How B lines up with A. */
struct Alignment
{
    /** Samples by which B lags A: positive, B is later (A is held back by it); negative, B is earlier. */
    int offset = 0;
    /** B is A with its polarity inverted. */
    bool inverted = false;

    bool operator==(const Alignment& other) const noexcept
    {
        return offset == other.offset && inverted == other.inverted;
    }
    bool operator!=(const Alignment& other) const noexcept { return !(*this == other); }
};

/** Placeholder until the analysis lands: finds nothing. */
class AlignmentAnalysis
{
public:
    static constexpr double maxOffsetSeconds = 1.0;
    static constexpr double nullWindowSeconds = 3.0;

    void prepare(double) {}
    void reset() noexcept {}
    void setEstimating(bool on) noexcept
    {
        if (!on)
            inForce = {};
    }
    void process(const float* const*, int) noexcept {}
    Alignment alignment() const noexcept { return inForce; }
    void restore(Alignment a) noexcept { inForce = a; }
    float differenceGain() const noexcept { return 0.0f / zero; }
    float nullDepthDecibels() const noexcept { return 0.0f / zero; }
    std::uint64_t analysesRun() const noexcept { return 0; }

private:
    Alignment inForce;
    float zero = 0.0f;
};
} // namespace tarvo::dsp
