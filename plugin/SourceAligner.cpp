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
        line.assign(static_cast<size_t>(lineLength), 0.0f);
    for (auto& channel : scratch)
        channel.assign(static_cast<size_t>(passFrames), 0.0f);
    writePosition = 0;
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
    current = pending;
    phase = Phase::fadingIn;
    remaining = fadeSteps;
    return true;
}

void SourceAligner::write(const float* const* in, int numFrames) noexcept
{
    for (int c = 0; c < 4; ++c)
    {
        auto* line = lines[c].data();
        const auto* source = in[c];
        const int first = std::min(numFrames, lineLength - writePosition);
        if (source != nullptr)
        {
            std::memcpy(line + writePosition, source, sizeof(float) * static_cast<size_t>(first));
            std::memcpy(line, source + first, sizeof(float) * static_cast<size_t>(numFrames - first));
        }
        else
        {
            std::fill(line + writePosition, line + writePosition + first, 0.0f);
            std::fill(line, line + (numFrames - first), 0.0f);
        }
    }
}

void SourceAligner::read(int channel, int delay, bool negate, float* out, int numFrames) const noexcept
{
    // The pass was written at writePosition; `delay` frames earlier is where it is read.
    int start = writePosition - delay;
    if (start < 0)
        start += lineLength;
    const auto* line = lines[channel].data();
    const int first = std::min(numFrames, lineLength - start);
    if (negate)
    {
        for (int i = 0; i < first; ++i)
            out[i] = -line[start + i];
        for (int i = first; i < numFrames; ++i)
            out[i] = -line[i - first];
    }
    else
    {
        std::memcpy(out, line + start, sizeof(float) * static_cast<size_t>(first));
        std::memcpy(out + first, line, sizeof(float) * static_cast<size_t>(numFrames - first));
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
    const int delayA = std::max(current.offset, 0);
    const int delayB = std::max(-current.offset, 0);
    if (delayA > 0)
        for (int c = 0; c < 2; ++c)
        {
            read(c, delayA, false, scratch[c].data(), numFrames);
            out[c] = scratch[c].data();
        }
    if (delayB > 0 || current.inverted)
        for (int c = 2; c < 4; ++c)
        {
            read(c, delayB, current.inverted, scratch[c].data(), numFrames);
            out[c] = scratch[c].data();
        }
    writePosition = (writePosition + numFrames) % lineLength;
}
} // namespace cambrel
