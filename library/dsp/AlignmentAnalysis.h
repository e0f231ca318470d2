#pragma once

#include <cstdint>
#include <memory>

namespace tarvo::dsp
{
/** How B lines up with A. */
struct Alignment
{
    /** Samples by which B lags A: positive, B is later (A must be held back by
        it); negative, B is earlier (B must be held back by -offset). */
    int offset = 0;
    /** B is A with its polarity inverted (the correlation peak is negative). */
    bool inverted = false;

    bool operator==(const Alignment& other) const
    {
        return offset == other.offset && inverted == other.inverted;
    }
    bool operator!=(const Alignment& other) const { return !(*this == other); }
};

/** Finds how B lines up with A (offset within +-1 s and polarity), the gain g
    that makes A - g*B' smallest (B' = B aligned and polarity-corrected) and
    how deep that difference nulls.

    The mono sums (L+R)/2 of both sources are kept for the last 4 s. Every half
    second (the first time once 1 s has arrived) an analysis runs: a coarse
    GCC-PHAT search over the last 2.5 s decimated to at most 8 kHz, a full-rate
    GCC-PHAT refine over a third of a second around the coarse peak, and among
    the lags within +-2 samples of the refined peak the one whose least-squares
    null is deepest. An estimate counts only with one clear correlation peak;
    the alignment in force changes only to an estimate that two analyses in a
    row gave. Then g and the null depth are fitted over the last 3 s with the
    alignment in force.

    Everything is allocated in prepare(); process() and the queries neither
    allocate nor wait. (The FFT takes its own spin lock, which only this
    object's one caller ever touches, so it is never contended.) The results
    depend only on the samples fed, never on how they were cut into calls.
    One thread at a time calls an object (its caller serialises the calls). */
class AlignmentAnalysis
{
public:
    /** Offsets within +-1 s are found. */
    static constexpr double maxOffsetSeconds = 1.0;
    /** The window of the null depth and of the fit of g. */
    static constexpr double nullWindowSeconds = 3.0;
    /** The mono sums kept: the null window plus the largest offset. */
    static constexpr double historySeconds = nullWindowSeconds + maxOffsetSeconds;
    /** Time between two analyses, and before the first one. */
    static constexpr double hopSeconds = 0.5;
    static constexpr double firstAnalysisSeconds = 1.0;

    AlignmentAnalysis();
    ~AlignmentAnalysis();
    AlignmentAnalysis(const AlignmentAnalysis&) = delete;
    AlignmentAnalysis& operator=(const AlignmentAnalysis&) = delete;

    /** Allocates everything for the rate (8 kHz to 192 kHz; rates up to 384 kHz
        work too, anything outside is clamped) and forgets the history; the
        alignment, g and null depth in force stay. Not on the audio thread. */
    void prepare(double sampleRate);
    /** Forgets the history (not what is in force). No allocation. */
    void reset() noexcept;
    /** Whether offsets are estimated (off at first). Off: alignment() is
        {0,false} and the fit and null depth use no offset; on: estimates are
        taken. Switching on starts from {0,false} unless restore() set one. */
    void setEstimating(bool on) noexcept;
    bool isEstimating() const noexcept;
    /** Takes frames of four channels (A L, A R, B L, B R; a null channel is
        silence) and runs an analysis each time a hop's worth has arrived.
        Samples that are not finite (or beyond +-1e6) are kept as 0, and every
        window holding one gives no estimate and holds g and the null depth
        until they have left it. No allocation, no lock. */
    void process(const float* const* channels, int numFrames) noexcept;
    /** The alignment in force: changes only to an estimate that was reliable
        (one clear peak) and the same in two analyses in a row. */
    Alignment alignment() const noexcept;
    /** Puts an alignment in force (a reopened project's), e.g. before the first block. */
    void restore(Alignment alignment) noexcept;
    /** The least-squares gain g that makes A - g*B' smallest over the last 3 s;
        NaN until a fit exists; held while the window holds a silent stretch
        (100 ms below -90 dBFS) of B or A, or NaN or infinities. */
    float differenceGain() const noexcept;
    /** Energy of A - g*B' (with the g in force) against A's energy over the
        last 3 s, in dB (minus infinity for a perfect null); NaN when unknown
        (no fit yet, A silent); held while the window holds bad samples. */
    float nullDepthDecibels() const noexcept;
    /** How many analyses ran since prepare (for tests and readouts). */
    std::uint64_t analysesRun() const noexcept;

    /** Bytes allocated by prepare() for the rate (for the readers of memory figures). */
    std::size_t bytesAllocated() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace tarvo::dsp
