#pragma once

#include "dsp/SourcePairLoudness.h"

namespace tarvo::dsp
{
/** The trim that brings B to A's loudness: L_A - L_B in dB, from the gated
    integrated loudness of both (short-term until both have a gated block),
    clamped to +-maxTrim, held while either source is silent or has nothing
    measured. */
class LoudnessMatch
{
public:
    static constexpr float maxTrim = 24.0f;
    /** Below this momentary loudness a source counts as silent (the absolute gate). */
    static constexpr float silenceGate = -70.0f;

    /** What an update asks of the meter. */
    enum class Step
    {
        keep,
        restartGating, // matching just went on: measure the integrated loudness afresh
    };

    /** Notes whether matching is on; returns restartGating when it just went on. */
    Step setMatching(bool on) noexcept;
    /** Takes new values of A and B (after the meter completed a step). */
    void update(const SourceLoudness& a, const SourceLoudness& b) noexcept;
    /** Starts from a trim that was in force before (a restored project); clamped, non-finite ignored. */
    void restore(float trimDecibels) noexcept;

    bool isMatching() const noexcept { return matching; }
    /** The trim in dB that applies while matching is on: 0 after it was
        switched on by hand until something is measured, or the restored one. */
    float trim() const noexcept { return held; }

private:
    bool matching = false;
    bool restored = false; // a restored trim waits for matching to go on
    float held = 0.0f;
};
} // namespace tarvo::dsp
