#pragma once

#include "dsp/AlignmentAnalysis.h"
#include "processor/LinearRamp.h"

#include <climits>
#include <vector>

namespace cambrel
{
/** The audio thread's side of alignment: holds the earlier source back by the
    offset in force and turns B's polarity when it is inverted, from delay
    lines allocated in prepare.

    A new alignment never jumps: both gains fade to silence over the ramp, the
    delays move, and the gains fade back in; a further change waits until the
    fade-in has ended. Only the first block after prepare takes an alignment
    at once (a reopened project's, before anything was heard).

    Everything but prepare belongs to the audio thread. */
class SourceAligner
{
public:
    using Alignment = tarvo::dsp::Alignment;

    /** Allocates lines for offsets up to the analysis's maximum and passes of
        up to maximumBlockSize frames; forgets the lines' contents
        and puts `inForce` in force. Not on the audio thread while it processes. */
    void prepare(double sampleRate, int maximumBlockSize, int rampSteps, Alignment inForce);

    /** Once per block, before the gains' targets are set: the alignment wanted
        ({0, false} when aligning is off), and whether aligning is on. */
    void steer(Alignment wanted, bool aligning) noexcept;
    /** Whether both gains must head for silence: a move waits for it. */
    bool isSilencing() const noexcept { return phase == Phase::fadingOut; }

    /** The most frames one call of align() takes (any number before prepare: nothing is aligned then). */
    int maxFramesPerPass() const noexcept { return passFrames > 0 ? passFrames : INT_MAX; }
    /** How many frames may pass before the next step of a move; large when none is due. */
    int samplesUntilNextStep() const noexcept;

    /** Writes numFrames (at most maxFramesPerPass) of the four inputs (A L,
        A R, B L, B R; null is silence) into the lines while they are in use and
        sets `out` to the channels to mix, the earlier source delayed: pointers
        into the lines, valid until the next call, so nothing is copied out.
        With nothing in force and the lines unused, `out` is `in`. */
    void align(const float* const* in, const float** out, int numFrames) noexcept;
    /** What B's gain is multiplied by: -1 while B's polarity is turned, else 1. */
    float polarityOfB() const noexcept { return current.inverted ? -1.0f : 1.0f; }

    /** After numFrames were mixed: takes the next step when it is due. True
        when the delays moved, and the gains may head back for their targets. */
    bool advance(int numFrames, const tarvo::LinearRamp& gainA, const tarvo::LinearRamp& gainB) noexcept;

    /** The alignment the output has now. */
    Alignment applied() const noexcept { return current; }

private:
    enum class Phase
    {
        steady,
        fadingOut,
        fadingIn
    };

    /** How far the alignment holds back a source (0 A, 1 B). */
    static int delayOf(Alignment alignment, int source) noexcept;
    void write(const float* const* in, int numFrames) noexcept;
    void put(float* line, int at, const float* source, int numFrames) noexcept;

    // A L, A R, B L, B R: rings of lineLength frames, each followed by a copy of
    // its first passFrames, so that any pass reads as one contiguous span.
    std::vector<float> lines[4];
    int lineLength = 0;
    // Frames of unbroken history in each source's lines (0 A, 1 B), up to
    // lineLength. Only a source held back is written while the alignment is
    // steady; a move that needs the other's history waits, silent, for it.
    int history[2] = {0, 0};
    int writePosition = 0;
    int passFrames = 0;
    int fadeSteps = 0;
    bool inUse = false;     // the lines are being written
    bool firstBlock = true; // nothing was heard since prepare

    Phase phase = Phase::steady;
    int remaining = 0;
    Alignment current;
    Alignment pending;
};
} // namespace cambrel
