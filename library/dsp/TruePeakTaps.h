#pragma once

#include <array>

namespace tarvo::dsp
{
/** The 4x interpolator of the true-peak meter as a polyphase FIR: a
    Kaiser-windowed sinc cut off at half the input rate. Its phase 0 is the
    input sample itself; phases 1 to 3 (a quarter, a half and three quarters of
    a sample later) each take the last tapsPerPhase inputs. Sixteen taps a
    phase keep a sine's reading within a few hundredths of a dB up to 0.45 of
    the sample rate, and noise's within a tenth of a finer interpolator. */
struct TruePeakTaps
{
    static constexpr int tapsPerPhase = 16;
    static constexpr int delay = tapsPerPhase / 2; // inputs after the interpolated point that it needs

    /** taps[p - 1][i] weighs the i-th of the last tapsPerPhase inputs (oldest
        first) for the point p quarters of a sample after the input that is
        delay inputs old. */
    std::array<std::array<float, tapsPerPhase>, 3> taps{};
};

TruePeakTaps designTruePeakTaps() noexcept;
} // namespace tarvo::dsp
