#pragma once

#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

namespace tarvo::dsp
{
/** Generalised cross-correlation with phase transform (GCC-PHAT) of two real
    segments x and y of equal length: r[k] = sum x[n] y[n+k] with every
    frequency bin of the cross-spectrum brought to unit magnitude (bins far
    below the strongest one get proportionally less, so that silent bins do
    not blow up), for lags -maxLag..maxLag. Both segments go through one
    complex transform (x as the real part, y as the imaginary part) and the
    correlation through one inverse, zero-padded so that the correlation is
    linear over the lag range. prepare() allocates; correlate() does not. */
class PhatCorrelator
{
public:
    /** Allocates for transforms of 2^order points, with raised-cosine tapers
        of `taper` points at both ends of the segments (so that where the
        segments were cut makes no peak of its own at lag 0). */
    void prepare(int order, int taper);
    int size() const noexcept { return fftSize; }

    /** Where the caller writes the two segments: x into the real parts, y into
        the imaginary parts, from index 0; correlate() clears the rest. */
    juce::dsp::Complex<float>* input() noexcept { return time.data(); }

    /** Correlates the first `length` points written into input() (length +
        maxLag must be below size()), tapered at both ends, weighting only the bins lowBin..highBin
        (at most size()/2), and writes r[-maxLag..maxLag] to out[0..2*maxLag].
        Returns false when no weighted bin has any energy (out is then zero). */
    bool correlate(int length, int maxLag, int lowBin, int highBin, float* out) noexcept;

private:
    int fftSize = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<juce::dsp::Complex<float>> time, spectrum;
    std::vector<float> rise; // the taper's first half
};
} // namespace tarvo::dsp
