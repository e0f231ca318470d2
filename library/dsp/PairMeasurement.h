#pragma once

#include "dsp/AlignmentAnalysis.h"
#include "dsp/FrameRing.h"
#include "dsp/LoudnessMatch.h"
#include "dsp/SourcePairLoudness.h"

#include <atomic>
#include <cstdint>

namespace tarvo::dsp
{
/** One plug-in instance's measurement of its two sources: the matching trim
    it gives and, while asked for, how B lines up with A. In real time the audio thread only copies its input
   into a wait-free ring and reads the trim; the measuring thread (service) runs the meter. Offline the audio
   thread measures each block itself, so a render does not depend on how fast that thread runs. Guards: the
   meter and the matcher belong to whoever holds `busy` (an atomic flag: the measuring thread only tries it,
   the offline audio thread and prepare wait for it); the ring is single-producer single-consumer; the
    published values and requests are atomics. */
class PairMeasurement
{
public:
    /** What a readout shows; the loudness values are SourceLoudness::none when there is nothing to show. */
    struct Published
    {
        SourceLoudness a;
        SourceLoudness b;
        float trimDecibels = 0.0f;
        bool dropped = false;           // measurement was dropped since the last reset
        Alignment alignment;            // in force; {0, false} while not aligning
        float differenceGain = 0.0f;    // NaN until fitted
        float nullDepthDecibels = 0.0f; // NaN when unknown
    };

    /** What the audio thread asks to be measured, each block. */
    struct Wants
    {
        bool matching = false;
        bool aligning = false;
        bool differencing = false;
    };

    PairMeasurement();
    ~PairMeasurement();
    PairMeasurement(const PairMeasurement&) = delete;
    PairMeasurement& operator=(const PairMeasurement&) = delete;

    /** Allocates for the rate and block size and forgets what was measured
        (the trim stays). Not while the audio thread submits. */
    void prepare(double sampleRate, int maximumBlockSize);

    /** Audio thread: hands over a block of the four input channels (A L, A R,
        B L, B R; null is silence). In real time it never waits and drops the
        block when the ring is full; offline it measures the block before it
        returns. */
    void submit(const float* const* channels, int numFrames, Wants wants, bool offline) noexcept;
    /** The trim in dB for B in the next block while matching is on (the caller
        applies none while it is off). Any thread. */
    float trimInForce() const noexcept { return trim.load(std::memory_order_acquire); }

    /** The alignment in force while aligning; any thread. */
    Alignment alignmentInForce() const noexcept
    {
        return unpack(alignmentWord.load(std::memory_order_acquire));
    }
    /** The least-squares gain of B against A for the difference; NaN until fitted. Any thread. */
    float differenceGain() const noexcept { return fittedGain.load(std::memory_order_acquire); }

    /** Measuring thread: measures what the audio thread handed over, unless another side holds the meter. */
    void service() noexcept;

    /** Any thread: asks to forget what was measured; matching goes on from the trim in force. */
    void requestReset() noexcept;
    /** Any thread: starts matching from a trim saved before. */
    void restoreTrim(float trimDecibels) noexcept;
    /** Any thread: starts aligning from an alignment saved before. */
    void restoreAlignment(Alignment alignment) noexcept;
    /** Any thread: frames handed over and not yet measured, and the room for them. */
    std::uint64_t queuedFrames() const noexcept { return ring.pendingFrames(); }
    int queueCapacity() const noexcept { return ring.capacity(); }
    /** Any thread: the values as last measured. */
    Published published() const noexcept;

private:
    bool tryAcquire() noexcept;
    void acquire() noexcept;
    void release() noexcept;
    /** With the meter held: applies requests, measures the ring's frames, then the block if any, and
     * publishes. */
    void measureHeld(const float* const* block, int numFrames) noexcept;
    void publish() noexcept;
    void publishSources() noexcept;
    void analyse(const float* const* channels, int numFrames) noexcept;
    static std::int64_t pack(Alignment alignment) noexcept;
    static Alignment unpack(std::int64_t word) noexcept;

    SourcePairLoudness meter;
    LoudnessMatch match;
    AlignmentAnalysis alignment;
    bool analysing = false; // the analysis is being fed (holder of busy)
    FrameRing ring;
    std::atomic<bool> busy{false};
    std::atomic<bool> prepared{false};
    std::uint64_t lastSteps = 0;  // meter steps already given to the matcher (holder of busy)
    std::uint32_t resetsSeen = 0; // holder of busy

    // Requests from other threads.
    std::atomic<bool> matchingRequested{false};
    std::atomic<bool> aligningRequested{false};
    std::atomic<bool> differencingRequested{false};
    std::atomic<bool> alignmentRestored{false};
    std::atomic<std::int64_t> restoredAlignment{0};
    std::atomic<std::uint32_t> resetsRequested{0};
    std::atomic<float> pendingTrim; // NaN when none

    // Published for readouts and the audio thread.
    struct AtomicSource
    {
        std::atomic<float> momentary{SourceLoudness::none};
        std::atomic<float> shortTerm{SourceLoudness::none};
        std::atomic<float> integrated{SourceLoudness::none};
        std::atomic<float> truePeak{SourceLoudness::none};
        std::atomic<bool> hasGatedBlock{false};
    };
    AtomicSource sources[2];
    std::atomic<float> trim{0.0f};
    std::atomic<bool> dropped{false};
    std::atomic<std::int64_t> alignmentWord{0};
    std::atomic<float> fittedGain;
    std::atomic<float> nullDepth;
};
} // namespace tarvo::dsp
