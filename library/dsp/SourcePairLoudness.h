#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace tarvo::dsp
{
/** One stereo source's loudness as a listener hears it (BS.1770): LUFS for
    the three loudness values, dBTP for the true peak. Minus infinity where
    there is nothing to say yet (no full window, no block above the gates,
    silence). */
struct SourceLoudness
{
    static constexpr float none = -std::numeric_limits<float>::infinity();

    float momentary = none;     // last 400 ms
    float shortTerm = none;     // last 3 s
    float integrated = none;    // gated, since the last reset
    float truePeak = none;      // highest 4x oversampled peak since the last reset
    bool hasGatedBlock = false; // a 400 ms block passed the absolute gate since the last reset
};

/** Measures two stereo sources at once, A (channels 0, 1) and B (channels 2,
    3): the four channels run as the four lanes of one SIMD vector through the
    K-weighting filters and the true-peak interpolator. prepare() allocates
    whatever is needed; after it, process() and the queries neither allocate
    nor lock, and memory stays fixed however long it runs. One thread uses an
    object at a time. */
class SourcePairLoudness
{
public:
    static constexpr int numSources = 2;
    static constexpr int numChannels = 4;

    SourcePairLoudness();
    ~SourcePairLoudness();
    SourcePairLoudness(const SourcePairLoudness&) = delete;
    SourcePairLoudness& operator=(const SourcePairLoudness&) = delete;

    /** Sets the sample rate (any rate from 8 kHz to 384 kHz) and forgets everything. */
    void prepare(double sampleRate);
    /** Forgets everything measured: windows, gating history, peaks, filter states. */
    void reset() noexcept;
    /** Starts the integrated loudness afresh; the windows and peaks go on. */
    void restartGating() noexcept;

    /** Feeds numFrames frames of the four channels (A L, A R, B L, B R). A
        null channel pointer counts as silence. A 100 ms step whose samples of
        one source are not all finite is left out for that source, which then
        holds its values; the filters do not keep the bad values. */
    void process(const float* const* channels, int numFrames) noexcept;

    /** The values as of the last completed 100 ms step (true peak: as of the last sample). */
    SourceLoudness source(int index) const noexcept;

    /** Counts completed 100 ms steps since the last reset; a plot samples short-term at each. */
    std::uint64_t stepsCompleted() const noexcept;

private:
    struct State;
    State* state = nullptr; // owned
};
} // namespace tarvo::dsp
