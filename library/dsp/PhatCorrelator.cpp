#include "dsp/PhatCorrelator.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp
{
namespace
{
/** Bins weaker than this, relative to the strongest, get less than unit weight:
    below it a float transform holds mostly rounding noise. */
constexpr float relativeFloor = 1.0e-6f;
} // namespace

void PhatCorrelator::prepare(int order, int taper)
{
    rise.resize(static_cast<size_t>(std::max(taper, 1)));
    for (size_t i = 0; i < rise.size(); ++i)
        rise[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(3.14159265358979323846 * (static_cast<double>(i) + 0.5) /
                                                    static_cast<double>(rise.size())));
    fftSize = 1 << order;
    fft = std::make_unique<juce::dsp::FFT>(order);
    time.assign(static_cast<size_t>(fftSize), {});
    spectrum.assign(static_cast<size_t>(fftSize), {});
}

bool PhatCorrelator::correlate(int length, int maxLag, int lowBin, int highBin, float* out) noexcept
{
    using Complex = juce::dsp::Complex<float>;
    const int n = fftSize;
    const int half = n / 2;
    std::fill(time.begin() + length, time.end(), Complex{});
    // Shorter segments (the first analyses) get proportionally shorter tapers.
    const int taper = std::min(static_cast<int>(rise.size()), length / 4);
    for (int i = 0; i < taper; ++i)
    {
        const float w = rise[static_cast<size_t>(i) * rise.size() / static_cast<size_t>(taper)];
        time[static_cast<size_t>(i)] *= w;
        time[static_cast<size_t>(length - 1 - i)] *= w;
    }
    fft->perform(time.data(), spectrum.data(), false);

    // Split the packed transform Z = X + iY: X[k] = (Z[k] + conj Z[n-k]) / 2,
    // Y[k] = (Z[k] - conj Z[n-k]) / 2i; the correlation's spectrum is conj(X) Y.
    lowBin = std::max(lowBin, 0);
    highBin = std::min(highBin, half);
    float strongest = 0.0f;
    for (int k = 0; k <= half; ++k)
    {
        Complex cross{};
        if (k >= lowBin && k <= highBin)
        {
            const Complex z = spectrum[static_cast<size_t>(k)];
            const Complex zm = std::conj(spectrum[static_cast<size_t>((n - k) & (n - 1))]);
            const Complex x = 0.5f * (z + zm);
            const Complex y = Complex(0.0f, -0.5f) * (z - zm);
            cross = std::conj(x) * y;
            strongest = std::max(strongest, std::abs(cross));
        }
        time[static_cast<size_t>(k)] = cross; // the spectrum's first half, kept here for the weighting
    }
    if (!(strongest > 0.0f) || !std::isfinite(strongest))
    {
        std::fill(out, out + 2 * maxLag + 1, 0.0f);
        return false;
    }
    const float floor = strongest * relativeFloor;
    for (int k = 0; k <= half; ++k)
    {
        const Complex cross = time[static_cast<size_t>(k)];
        const Complex weighted = cross / std::max(std::abs(cross), floor);
        spectrum[static_cast<size_t>(k)] = weighted;
        if (k > 0 && k < half)
            spectrum[static_cast<size_t>(n - k)] = std::conj(weighted);
    }
    // The Nyquist and DC bins of a real signal's spectrum are real.
    spectrum[0] = Complex(spectrum[0].real(), 0.0f);
    spectrum[static_cast<size_t>(half)] = Complex(spectrum[static_cast<size_t>(half)].real(), 0.0f);
    fft->perform(spectrum.data(), time.data(), true);

    for (int lag = -maxLag; lag <= maxLag; ++lag)
        out[lag + maxLag] = time[static_cast<size_t>(lag & (n - 1))].real();
    return true;
}
} // namespace tarvo::dsp
