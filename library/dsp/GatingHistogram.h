#pragma once

#include <array>
#include <cstdint>

namespace tarvo::dsp
{
/** The gating blocks of an integrated loudness measurement, kept in fixed
    memory however long it runs: blocks above the absolute gate (-70 LUFS) fall
    into bins of 0.1 dB, each of which keeps the sum of its blocks' energies and
    their count. The integrated loudness is then exact but for the one bin in
    which the relative gate falls, which counts as a whole, in or out. */
class GatingHistogram
{
public:
    static constexpr double absoluteGate = -70.0; // LUFS
    static constexpr double relativeGate = -10.0; // LU below the absolutely gated loudness
    static constexpr double binWidth = 0.1;       // dB
    static constexpr int numBins = 1000;          // -70 to +30 LUFS; louder blocks go into the last

    void clear() noexcept;

    /** Adds a block by its mean square (the channels' mean squares added up);
        blocks at or below the absolute gate are not kept. */
    void add(double meanSquare) noexcept;

    bool empty() const noexcept { return count == 0; }
    /** The gated mean square of the blocks so far; 0 while there are none. */
    double gatedMeanSquare() const noexcept;

private:
    std::array<double, numBins> energy{};
    std::array<std::uint64_t, numBins> counts{};
    double totalEnergy = 0.0;
    std::uint64_t count = 0;
    int highestBin = -1;
};

/** Loudness in LUFS of a mean square (the channels' added up); minus infinity for none. */
double loudnessOf(double meanSquare) noexcept;
/** The mean square of a loudness in LUFS. */
double meanSquareOf(double loudness) noexcept;
} // namespace tarvo::dsp
