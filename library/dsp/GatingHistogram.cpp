/*
 * Collects block mean squares into loudness bins above an absolute gate, keeping each bin's energy
 * and count plus overall totals. gatedMeanSquare then derives a relative gate from the mean of
 * every accepted block and averages the energy of the bins from the gate's bin up to the highest
 * one used.
 */
#include "dsp/GatingHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo::dsp
{
namespace
{
// -0.691 dB makes a 1 kHz tone through the K-weighting (+0.691 dB there) read its plain level.
constexpr double loudnessOffset = -0.691;

int binOf(double loudness) noexcept
{
    // Loudness above the top bin is clamped into the last bin, and loudness below the gate into
    // bin 0.
    const double index = std::floor((loudness - GatingHistogram::absoluteGate) / GatingHistogram::binWidth);
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(GatingHistogram::numBins - 1)));
}
} // namespace

double loudnessOf(double meanSquare) noexcept
{
    // Catches zero, negative and NaN alike, giving minus infinity.
    if (!(meanSquare > 0.0))
        return -std::numeric_limits<double>::infinity();
    return loudnessOffset + 10.0 * std::log10(meanSquare);
}

double meanSquareOf(double loudness) noexcept
{
    return std::pow(10.0, (loudness - loudnessOffset) / 10.0);
}

void GatingHistogram::clear() noexcept
{
    energy.fill(0.0);
    counts.fill(0);
    totalEnergy = 0.0;
    count = 0;
    // -1 marks the histogram as empty, so the summing loop runs no bins.
    highestBin = -1;
}

void GatingHistogram::add(double meanSquare) noexcept
{
    const double loudness = loudnessOf(meanSquare);
    // NaN fails the first test; an infinite mean square gives infinite loudness and passes it, so
    // isfinite rejects that case.
    if (!(loudness > absoluteGate) || !std::isfinite(meanSquare))
        return;
    const int bin = binOf(loudness);
    energy[static_cast<size_t>(bin)] += meanSquare;
    ++counts[static_cast<size_t>(bin)];
    totalEnergy += meanSquare;
    ++count;
    highestBin = std::max(highestBin, bin);
}

double GatingHistogram::gatedMeanSquare() const noexcept
{
    if (count == 0)
        return 0.0;
    const double gate = loudnessOf(totalEnergy / static_cast<double>(count)) + relativeGate;
    const double gateMeanSquare = meanSquareOf(gate);
    int first = 0;
    // At or below the absolute gate every accepted bin counts, from bin 0.
    if (gate > absoluteGate)
    {
        // The bin the gate falls in counts as a whole, by its blocks' mean.
        first = binOf(gate);
        const auto b = static_cast<size_t>(first);
        // The whole gate bin is kept only if its mean exceeds the gate; otherwise it is skipped
        // entirely.
        if (counts[b] > 0 && !(energy[b] / static_cast<double>(counts[b]) > gateMeanSquare))
            ++first;
    }
    double sum = 0.0;
    std::uint64_t n = 0;
    for (int bin = first; bin <= highestBin; ++bin)
    {
        sum += energy[static_cast<size_t>(bin)];
        n += counts[static_cast<size_t>(bin)];
    }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}
} // namespace tarvo::dsp
