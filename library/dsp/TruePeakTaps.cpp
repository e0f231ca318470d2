#include "dsp/TruePeakTaps.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kaiserBeta = 7.0; // about 70 dB of stop band for the images

double besselI0(double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}
} // namespace

TruePeakTaps designTruePeakTaps() noexcept
{
    constexpr int K = TruePeakTaps::delay;
    constexpr int span = 4 * K; // the prototype reaches from -span to +span at the 4x rate
    TruePeakTaps result;
    for (int p = 1; p < 4; ++p)
        for (int i = 0; i < TruePeakTaps::tapsPerPhase; ++i)
        {
            // Input i of the window lies K - 1 - i inputs after the interpolated point's base input.
            const int m = 4 * (K - 1 - i) + p;
            const double x = m / 4.0;
            const double sinc = std::sin(pi * x) / (pi * x);
            const double r = static_cast<double>(m) / span;
            const double window =
                besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(kaiserBeta);
            result.taps[static_cast<size_t>(p - 1)][static_cast<size_t>(i)] =
                static_cast<float>(sinc * window);
        }
    return result;
}
} // namespace tarvo::dsp
