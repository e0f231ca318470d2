#pragma once

#include <array>
#include <cstddef>

namespace tarvo::dsp
{
/** Low-passes two signals alike (an eighth-order Butterworth filter, four
    biquads in double precision) and keeps every factor-th sample, so that
    what passes the decimated band's lower 70 % carries at most -50 dB of
    aliases. A factor of 1 passes the signals through. No allocation. */
class Decimator
{
public:
    /** Designs the filter for the factor (cut-off at 0.35 of the decimated rate) and clears it. */
    void prepare(int factor) noexcept;
    void reset() noexcept;
    int factor() const noexcept { return step; }

    /** Takes one sample of each signal; returns true when a decimated pair is
        due, written to x and y. */
    bool push(float a, float b, float& x, float& y) noexcept
    {
        const double fa = filter(a, 0);
        const double fb = filter(b, 1);
        if (++phase < step)
            return false;
        phase = 0;
        x = static_cast<float>(fa);
        y = static_cast<float>(fb);
        return true;
    }

private:
    static constexpr int sections = 4;
    struct Coefficients
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    double filter(float in, int lane) noexcept
    {
        double v = in;
        if (step == 1)
            return v;
        for (int s = 0; s < sections; ++s)
        {
            const Coefficients& c = coefficients[static_cast<std::size_t>(s)];
            auto& z = memory[static_cast<std::size_t>(lane)][static_cast<std::size_t>(s)];
            const double out = c.b0 * v + z[0];
            z[0] = c.b1 * v - c.a1 * out + z[1];
            z[1] = c.b2 * v - c.a2 * out;
            v = out;
        }
        return v;
    }

    int step = 1;
    int phase = 0;
    std::array<Coefficients, sections> coefficients{};
    std::array<std::array<std::array<double, 2>, sections>, 2> memory{};
};
} // namespace tarvo::dsp
