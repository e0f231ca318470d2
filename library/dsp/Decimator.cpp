#include "dsp/Decimator.h"

#include <cmath>

namespace tarvo::dsp
{
void Decimator::prepare(int factor) noexcept
{
    step = factor < 1 ? 1 : factor;
    // Bilinear low-pass sections at the cut-off, with the Q of each pole pair
    // of an eighth-order Butterworth filter.
    const double pi = 3.14159265358979323846;
    const double w0 = 2.0 * pi * 0.35 / step;
    const double cosW = std::cos(w0);
    for (int s = 0; s < sections; ++s)
    {
        const double q = 1.0 / (2.0 * std::cos(pi * (2 * s + 1) / (4.0 * sections)));
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Coefficients& c = coefficients[static_cast<size_t>(s)];
        c.b0 = (1.0 - cosW) / 2.0 / a0;
        c.b1 = (1.0 - cosW) / a0;
        c.b2 = c.b0;
        c.a1 = -2.0 * cosW / a0;
        c.a2 = (1.0 - alpha) / a0;
    }
    reset();
}

void Decimator::reset() noexcept
{
    phase = 0;
    memory = {};
}
} // namespace tarvo::dsp
