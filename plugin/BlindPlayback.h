#pragma once

#include "processor/LinearRamp.h"

#include <atomic>
#include <cstdint>

namespace cambrel
{
/** One of the two signals compared. */
enum class Source
{
    a,
    b
};

/** What a blind test plays; the processor's BlindPlayback in the plug-in, a recorder in tests. */
class SourcePlayer
{
public:
    virtual ~SourcePlayer() = default;
    /** One switch to the source: heard the same whichever source played before, the same one included. */
    virtual void play(Source source) = 0;
    /** Ends the test's hold on the output. */
    virtual void stop() = 0;
};

/** The processor's side of a blind test: while one runs, the output plays the
    source the test asks for instead of what "ab" says, and "ab" itself, its
    automation and the state never change or depend on it.

    Every request is one switch, heard the same whatever the sources: both
    gains fade to silence over the ramp's length, the asked-for source is
    swapped in, and its gain fades in over the same length, also when the
    source does not change. Level and matching trim go on in force: B keeps
    its trim. A change of level or trim that arrives during the fade-in
    waits for its end (then ramps as usual), so it cannot stretch one
    source's fade. stop() hands
    the output back to "ab" through the ordinary ramps.

    The message thread posts the request (source, running, switch counter)
    as one atomic word; the audio thread reads it once per block and runs
    the fade-out, swap and fade-in itself, without allocating, locking or
    waiting. */
class BlindPlayback : public SourcePlayer
{
public:
    // Any thread but the audio thread; requests from several threads keep their order in the word.
    void play(Source source) override;
    void stop() override;
    /** True from the first play() to stop(): the state the audio thread heads for. */
    bool isRunning() const noexcept;

    // Audio thread (and prepareToPlay).
    /** The length of each fade, in samples. */
    void prepare(int rampSteps) noexcept;
    /** Reads the request and, while a test runs, sets both ramps' targets from the
        gains that A and B would have when playing (level, and trim for B).
        False when no test runs: the caller then sets the targets from "ab". */
    bool steer(tarvo::LinearRamp& gainA, tarvo::LinearRamp& gainB, float gainOfA, float gainOfB) noexcept;
    /** How many samples may be mixed before the sequence's next step; large when none is due. */
    int samplesUntilNextStep() const noexcept;
    /** After numSamples were mixed: takes the next step when it is due. */
    void advance(int numSamples, tarvo::LinearRamp& gainA, tarvo::LinearRamp& gainB) noexcept;

private:
    enum class Phase
    {
        off,
        fadingOut,
        fadingIn,
        steady
    };

    static constexpr std::uint32_t sourceBit = 1u;
    static constexpr std::uint32_t runningBit = 2u;
    static constexpr std::uint32_t counterStep = 4u;

    void post(std::uint32_t flags) noexcept;
    void swapIn(tarvo::LinearRamp& gainA, tarvo::LinearRamp& gainB) noexcept;

    // The request: counter << 2 | running | source. Written with compare-exchange by the
    // message thread, read by the audio thread; one word, so never seen half-written.
    std::atomic<std::uint32_t> request{0};

    // Audio thread only.
    std::uint32_t seen = 0;
    Phase phase = Phase::off;
    Source pending = Source::a;
    Source playing = Source::a;
    int remaining = 0;
    int fadeSteps = 0;
    float swapGainA = 0.0f;
    float swapGainB = 0.0f;
    float latestGainA = 0.0f; // as of the last block, applied when a fade-in ends
    float latestGainB = 0.0f;
};
} // namespace cambrel
