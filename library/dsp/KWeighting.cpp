#include "dsp/KWeighting.h"

#include <cmath>

namespace tarvo::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The analogue prototypes behind the standard's 48 kHz coefficients.
constexpr double shelfFrequency = 1681.974450955533;    // Hz
constexpr double shelfGainDb = 3.999843853973347;       // high-frequency gain
constexpr double shelfQ = 0.7071752369554196;           //
constexpr double shelfMidExponent = 0.4996667741545416; // the band gain as a power of the high gain
constexpr double highPassFrequency = 38.13547087602444; // Hz
constexpr double highPassQ = 0.5003270373238773;
} // namespace

KWeighting designKWeighting(double sampleRate) noexcept
{
    KWeighting k;
    {
        const double w = std::tan(pi * shelfFrequency / sampleRate);
        const double high = std::pow(10.0, shelfGainDb / 20.0);
        const double band = std::pow(high, shelfMidExponent);
        const double a0 = 1.0 + w / shelfQ + w * w;
        k.shelf.b0 = (high + band * w / shelfQ + w * w) / a0;
        k.shelf.b1 = 2.0 * (w * w - high) / a0;
        k.shelf.b2 = (high - band * w / shelfQ + w * w) / a0;
        k.shelf.a1 = 2.0 * (w * w - 1.0) / a0;
        k.shelf.a2 = (1.0 - w / shelfQ + w * w) / a0;
    }
    {
        const double w = std::tan(pi * highPassFrequency / sampleRate);
        const double a0 = 1.0 + w / highPassQ + w * w;
        // The standard's own table keeps the numerator 1, -2, 1 as it stands
        // (not divided by a0), and so does every meter that agrees with it.
        k.highPass.b0 = 1.0;
        k.highPass.b1 = -2.0;
        k.highPass.b2 = 1.0;
        k.highPass.a1 = 2.0 * (w * w - 1.0) / a0;
        k.highPass.a2 = (1.0 - w / highPassQ + w * w) / a0;
    }
    return k;
}
} // namespace tarvo::dsp
