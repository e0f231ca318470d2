#include "SourceAligner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace cambrel
{
void SourceAligner::prepare(double sampleRate, int maximumBlockSize, int rampSteps, Alignment inForce)
{
    passFrames = std::max(maximumBlockSize, 64);
    const auto maxDelay =
        static_cast<int>(std::ceil(sampleRate * tarvo::dsp::AlignmentAnalysis::maxOffsetSeconds));
    lineLength = maxDelay + passFrames;
    for (auto& line : lines)
        line.assign(static_cast<size_t>(lineLength + passFrames), 0.0f);
    writePosition = 0;
    // Zeros are the silence before the stream: a whole line of valid history.
    history[0] = history[1] = lineLength;
    fadeSteps = std::max(rampSteps, 0);
    phase = Phase::steady;
    remaining = 0;
    firstBlock = true;
    current = pending = std::abs(inForce.offset) <= maxDelay ? inForce : Alignment{};
    inUse = current != Alignment{};
}

void SourceAligner::steer(Alignment wanted, bool aligning) noexcept
{
    // Before prepare there are no lines: nothing is aligned.
    const auto maxDelay = lineLength - passFrames;
    if (lineLength == 0 || std::abs(wanted.offset) > maxDelay)
        wanted = {};
    aligning = aligning && lineLength > 0;
    // The lines fill while aligning, so a move finds its history; with nothing
    // in force and nothing asked for they rest, and the inputs pass untouched.
    inUse = aligning || wanted != Alignment{} || current != Alignment{} || phase != Phase::steady;

    if (firstBlock)
    {
        firstBlock = false;
        current = pending = wanted;
        return;
    }
    if (phase == Phase::steady && wanted != current)
    {
        pending = wanted;
        if (fadeSteps == 0)
            current = pending;
        else
        {
            phase = Phase::fadingOut;
            remaining = fadeSteps;
        }
    }
    else if (phase == Phase::fadingOut)
        pending = wanted;
}

int SourceAligner::samplesUntilNextStep() const noexcept
{
    return phase != Phase::steady && remaining > 0 ? remaining : INT_MAX;
}

bool SourceAligner::advance(int numFrames, const tarvo::LinearRamp& gainA,
                            const tarvo::LinearRamp& gainB) noexcept
{
    firstBlock = false;
    if (phase == Phase::steady)
        return false;
    remaining -= std::min(numFrames, remaining);
    if (remaining > 0)
        return false;
    if (phase == Phase::fadingIn)
    {
        phase = Phase::steady;
        return false;
    }
    // Another fade may have restarted the gains' ramps: the move waits for true silence.
    if (gainA.getCurrentValue() != 0.0f || gainB.getCurrentValue() != 0.0f)
    {
        remaining = std::max(fadeSteps, 1);
        return false;
    }
    // And for the history that the source it will hold back lacks.
    for (int source = 0; source < 2; ++source)
        if (history[source] < delayOf(pending, source))
        {
            remaining = delayOf(pending, source) - history[source];
            return false;
        }
    current = pending;
    phase = Phase::fadingIn;
    remaining = fadeSteps;
    return true;
}

void SourceAligner::put(float* line, int at, const float* source, int numFrames) noexcept
{
    // Frames at the ring's start are also kept past its end, for contiguous reads.
    const auto copy = [source](float* to, int from, int count)
    {
        if (source != nullptr)
            std::memcpy(to, source + from, sizeof(float) * static_cast<size_t>(count));
        else
            std::fill(to, to + count, 0.0f);
    };
    copy(line + at, 0, numFrames);
    if (at < passFrames)
        copy(line + lineLength + at, 0, std::min(numFrames, passFrames - at));
}

int SourceAligner::delayOf(Alignment alignment, int source) noexcept
{
    return source == 0 ? std::max(alignment.offset, 0) : std::max(-alignment.offset, 0);
}

void SourceAligner::write(const float* const* in, int numFrames) noexcept
{
    // Steady with a source held back, only its lines are needed; otherwise both
    // are kept, ready for whichever the next move holds back.
    const bool both = current.offset == 0 || phase != Phase::steady;
    const int first = std::min(numFrames, lineLength - writePosition);
    for (int c = 0; c < 4; ++c)
    {
        const int source = c / 2;
        if (!both && delayOf(current, source) == 0)
        {
            history[source] = 0;
            continue;
        }
        if (c % 2 == 0)
            history[source] = std::min(history[source] + numFrames, lineLength);
        auto* line = lines[c].data();
        put(line, writePosition, in[c], first);
        if (first < numFrames)
            put(line, 0, in[c] != nullptr ? in[c] + first : nullptr, numFrames - first);
    }
}

void SourceAligner::align(const float* const* in, const float** out, int numFrames) noexcept
{
    for (int c = 0; c < 4; ++c)
        out[c] = in[c];
    if (!inUse)
        return;

    write(in, numFrames);
    // A later B means A is held back, an earlier B is held back itself.
    for (int c = 0; c < 4; ++c)
    {
        const int delay = delayOf(current, c / 2);
        if (delay == 0)
            continue;
        int start = writePosition - delay;
        if (start < 0)
            start += lineLength;
        out[c] = lines[c].data() + start;
    }
    writePosition = (writePosition + numFrames) % lineLength;
}
} // namespace cambrel
