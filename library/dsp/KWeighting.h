#pragma once

namespace tarvo::dsp
{
/** One second-order section, y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) x. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** The two sections of the loudness weighting (a high shelf for the head's
    effect, then a high-pass), designed for the given sample rate from their
    analogue prototypes by the bilinear transform with pre-warping. At 48 kHz
    they are the coefficients the loudness standard tabulates. */
struct KWeighting
{
    Biquad shelf;
    Biquad highPass;
};

KWeighting designKWeighting(double sampleRate) noexcept;
} // namespace tarvo::dsp
