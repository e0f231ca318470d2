/*
 * Measures one instance's two sources, with the `busy` flag deciding who may run the meter,
 * matcher and alignment analysis. In real time `submit` only pushes into the ring and `service`,
 * on the measuring thread, drains it; offline `submit` measures the block itself. Requests from
 * any thread travel as atomics and take effect at the start of the next `measureHeld`, which then
 * measures and copies its results into atomics for `published` and the audio thread. `prepare`
 * must run before `submit` measures anything.
 */
#include "dsp/PairMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace tarvo::dsp
{
namespace
{
// NaN marks "no trim waiting" in `pendingTrim`, and "not fitted" or "unknown" as the first value
// of `fittedGain` and `nullDepth`.
constexpr float noTrim = std::numeric_limits<float>::quiet_NaN();
}

PairMeasurement::PairMeasurement()
    : pendingTrim(noTrim)
    , fittedGain(noTrim)
    , nullDepth(noTrim)
{
}

std::int64_t PairMeasurement::pack(Alignment a) noexcept
{
    // Puts the offset and the inverted bit into one word, so both travel in a single atomic:
    // offset -3 inverted gives -5.
    return static_cast<std::int64_t>(a.offset) * 2 + (a.inverted ? 1 : 0);
}

Alignment PairMeasurement::unpack(std::int64_t word) noexcept
{
    // Floor division, so negative offsets keep their inverted bit.
    const auto inverted = (word & 1) != 0;
    // Subtracting the bit first makes the division exact, so truncation toward zero does no harm:
    // -5 has its low bit set and gives (-5 - 1) / 2 = -3.
    return {static_cast<int>((word - (inverted ? 1 : 0)) / 2), inverted};
}

PairMeasurement::~PairMeasurement() = default;

bool PairMeasurement::tryAcquire() noexcept
{
    // The exchange returns the old value, so only the caller that found the flag clear gets it;
    // acquire pairs with `release` so the new holder sees the last holder's writes.
    return !busy.exchange(true, std::memory_order_acquire);
}

void PairMeasurement::acquire() noexcept
{
    // Held only for one pass of the meter over what is queued, so a short wait.
    while (!tryAcquire())
        std::this_thread::yield();
}

void PairMeasurement::release() noexcept
{
    busy.store(false, std::memory_order_release);
}

void PairMeasurement::prepare(double sampleRate, int maximumBlockSize)
{
    // Waits for the flag so that no pass of the measuring thread uses the meter or ring while they
    // are set up afresh.
    acquire();
    meter.prepare(sampleRate);
    alignment.prepare(sampleRate);
    // Half a second, and never less than a few blocks: the measuring thread
    // wakes every few milliseconds, so this only fills when it is starved.
    ring.allocate(std::max(4 * std::max(maximumBlockSize, 1), static_cast<int>(sampleRate * 0.5)));
    // `meter.prepare` starts the step count from zero, so the matcher's count must follow it.
    lastSteps = 0;
    publishSources();
    // Set last, with release, so a `submit` that sees it also sees the allocated ring.
    prepared.store(true, std::memory_order_release);
    release();
}

void PairMeasurement::submit(const float* const* channels, int numFrames, Wants wants, bool offline) noexcept
{
    // Stored before any check, so the wants count even for empty blocks or before `prepare`.
    matchingRequested.store(wants.matching, std::memory_order_relaxed);
    aligningRequested.store(wants.aligning, std::memory_order_relaxed);
    differencingRequested.store(wants.differencing, std::memory_order_relaxed);
    if (numFrames <= 0 || !prepared.load(std::memory_order_acquire))
        return;
    if (!offline)
    {
        // A full ring loses the block; `dropped` stays set until a reset is taken in
        // `measureHeld`.
        if (!ring.push(channels, numFrames))
            dropped.store(true, std::memory_order_relaxed);
        return;
    }
    acquire();
    // Drains what the ring still holds before this block, so frames stay in order.
    measureHeld(channels, numFrames);
    release();
}

void PairMeasurement::service() noexcept
{
    // The measuring thread never waits: while another side holds the meter this pass is skipped.
    if (!tryAcquire())
        return;
    if (prepared.load(std::memory_order_acquire))
        measureHeld(nullptr, 0);
    release();
}

void PairMeasurement::measureHeld(const float* const* block, int numFrames) noexcept
{
    const auto resets = resetsRequested.load(std::memory_order_acquire);
    // A counter rather than a flag, so several requests between passes collapse into one reset,
    // and comparing for inequality survives wrap-around.
    if (resets != resetsSeen)
    {
        resetsSeen = resets;
        meter.reset();
        lastSteps = 0;
        dropped.store(false, std::memory_order_relaxed);
    }

    // Taking and clearing in one step applies each restored trim once.
    const auto restored = pendingTrim.exchange(noTrim, std::memory_order_acq_rel);
    if (!std::isnan(restored))
        match.restore(restored);

    // Before any new frames are measured, so a restarted gating leaves them all in.
    if (match.setMatching(matchingRequested.load(std::memory_order_relaxed)) ==
        LoudnessMatch::Step::restartGating)
        meter.restartGating();

    if (alignmentRestored.exchange(false, std::memory_order_acq_rel))
        alignment.restore(unpack(restoredAlignment.load(std::memory_order_acquire)));
    const bool aligning = aligningRequested.load(std::memory_order_relaxed);
    const bool analyse = aligning || differencingRequested.load(std::memory_order_relaxed);
    // History from before a pause in the analysis would join two stretches that never met.
    if (analyse && !analysing)
        alignment.reset();
    analysing = analyse;
    alignment.setEstimating(aligning);

    ring.drain(
        [this](const float* const* pieces, int frames)
        {
            meter.process(pieces, frames);
            if (analysing)
                alignment.process(pieces, frames);
        });
    if (block != nullptr)
    {
        meter.process(block, numFrames);
        if (analysing)
            alignment.process(block, numFrames);
    }

    const auto steps = meter.stepsCompleted();
    // The matcher sees values only when the meter completed a step, not on every pass.
    if (steps != lastSteps)
    {
        lastSteps = steps;
        match.update(meter.source(0), meter.source(1));
    }
    publish();
}

void PairMeasurement::publish() noexcept
{
    publishSources();
    trim.store(match.trim(), std::memory_order_release);
    alignmentWord.store(pack(alignment.alignment()), std::memory_order_release);
    fittedGain.store(alignment.differenceGain(), std::memory_order_release);
    nullDepth.store(alignment.nullDepthDecibels(), std::memory_order_release);
}

void PairMeasurement::publishSources() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        const auto values = meter.source(s);
        auto& out = sources[s];
        out.momentary.store(values.momentary, std::memory_order_relaxed);
        out.shortTerm.store(values.shortTerm, std::memory_order_relaxed);
        out.integrated.store(values.integrated, std::memory_order_relaxed);
        out.truePeak.store(values.truePeak, std::memory_order_relaxed);
        out.hasGatedBlock.store(values.hasGatedBlock, std::memory_order_relaxed);
    }
}

void PairMeasurement::requestReset() noexcept
{
    resetsRequested.fetch_add(1, std::memory_order_acq_rel);
}

void PairMeasurement::restoreTrim(float trimDecibels) noexcept
{
    if (!std::isfinite(trimDecibels))
        return;
    // The same clamp the matcher applies, so the trim shown now equals the one it will hold.
    const auto clamped = std::clamp(trimDecibels, -LoudnessMatch::maxTrim, LoudnessMatch::maxTrim);
    pendingTrim.store(clamped, std::memory_order_release);
    // In force from the next block, before the meter's owner takes the request.
    trim.store(clamped, std::memory_order_release);
}

void PairMeasurement::restoreAlignment(Alignment restored) noexcept
{
    // The widest offset allowed at 192 kHz; an offset beyond it is ignored.
    const auto limit = static_cast<int>(AlignmentAnalysis::maxOffsetSeconds * 192000.0);
    if (restored.offset < -limit || restored.offset > limit)
        return;
    restoredAlignment.store(pack(restored), std::memory_order_release);
    alignmentRestored.store(true, std::memory_order_release);
    // Only a project that aligns saves an alignment: aligning is on from here, not from the first block.
    aligningRequested.store(true, std::memory_order_relaxed);
    // In force from the next block, before the analysis's owner takes the request.
    alignmentWord.store(pack(restored), std::memory_order_release);
}

PairMeasurement::Published PairMeasurement::published() const noexcept
{
    Published result;
    SourceLoudness* out[2] = {&result.a, &result.b};
    for (int s = 0; s < 2; ++s)
    {
        const auto& in = sources[s];
        // Each value is loaded by itself, so the readout is not one snapshot taken as a whole.
        out[s]->momentary = in.momentary.load(std::memory_order_relaxed);
        out[s]->shortTerm = in.shortTerm.load(std::memory_order_relaxed);
        out[s]->integrated = in.integrated.load(std::memory_order_relaxed);
        out[s]->truePeak = in.truePeak.load(std::memory_order_relaxed);
        out[s]->hasGatedBlock = in.hasGatedBlock.load(std::memory_order_relaxed);
    }
    result.trimDecibels = trim.load(std::memory_order_acquire);
    result.dropped = dropped.load(std::memory_order_relaxed);
    result.alignment = alignmentInForce();
    result.differenceGain = fittedGain.load(std::memory_order_acquire);
    result.nullDepthDecibels = nullDepth.load(std::memory_order_acquire);
    return result;
}
} // namespace tarvo::dsp
