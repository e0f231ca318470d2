#include "dsp/SourcePairLoudness.h"

#include "dsp/FourLanes.h"
#include "dsp/GatingHistogram.h"
#include "dsp/KWeighting.h"
#include "dsp/TruePeakTaps.h"

#include <algorithm>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

namespace tarvo::dsp
{
namespace
{
constexpr int chunkFrames = 64;    // frames filtered at a time, on the stack
constexpr int momentarySteps = 4;  // 400 ms, also a gating block
constexpr int shortTermSteps = 30; // 3 s
constexpr int peakHistory = TruePeakTaps::tapsPerPhase - 1;

// Stands in for a missing channel.
const float silence[chunkFrames] = {};

float toFloat(double value) noexcept
{
    return static_cast<float>(value);
}

/** Sets the lanes of a source (0 or 1) to zero. */
void clearSource(FourLanes& lanes, int source) noexcept
{
    float values[4];
    lanes.store(values);
    values[2 * source] = 0.0f;
    values[2 * source + 1] = 0.0f;
    lanes = FourLanes::load(values);
}

struct SourceState
{
    std::array<double, shortTermSteps> stepEnergy{}; // ring of the last steps' energies (both channels)
    int newest = shortTermSteps - 1;
    int stepsKept = 0; // up to shortTermSteps
    int stepsGated = 0; // steps since the gating (re)started, up to momentarySteps
    GatingHistogram gating;
    SourceLoudness values;
    float peak = 0.0f;    // linear, since the last reset
    bool badStep = false; // the current step had a sample that was not finite

    void reset() noexcept
    {
        stepEnergy.fill(0.0);
        newest = shortTermSteps - 1;
        stepsKept = 0;
        stepsGated = 0;
        gating.clear();
        values = {};
        peak = 0.0f;
        badStep = false;
    }

    void restartGating() noexcept
    {
        // Blocks that reach back before the restart are left out.
        stepsGated = 0;
        gating.clear();
        values.integrated = SourceLoudness::none;
        values.hasGatedBlock = false;
    }

    double recentEnergy(int steps) const noexcept
    {
        double sum = 0.0;
        for (int k = 0; k < steps; ++k)
            sum += stepEnergy[static_cast<size_t>((newest - k + shortTermSteps) % shortTermSteps)];
        return sum;
    }

    void completeStep(double energy, int stepLength) noexcept
    {
        newest = (newest + 1) % shortTermSteps;
        stepEnergy[static_cast<size_t>(newest)] = energy;
        stepsKept = std::min(stepsKept + 1, shortTermSteps);
        stepsGated = std::min(stepsGated + 1, momentarySteps);
        if (stepsKept >= momentarySteps)
        {
            const double block =
                recentEnergy(momentarySteps) / (momentarySteps * static_cast<double>(stepLength));
            values.momentary = toFloat(loudnessOf(block));
            if (stepsGated >= momentarySteps)
                gating.add(block);
            values.hasGatedBlock = !gating.empty();
            if (values.hasGatedBlock)
                values.integrated = toFloat(loudnessOf(gating.gatedMeanSquare()));
        }
        if (stepsKept >= shortTermSteps)
            values.shortTerm = toFloat(loudnessOf(recentEnergy(shortTermSteps) /
                                                  (shortTermSteps * static_cast<double>(stepLength))));
    }
};
} // namespace

// Used by one thread at a time (see the header): no guard.
struct SourcePairLoudness::State
{
    int stepLength = 4800;
    // Coefficients, one per lane.
    FourLanes shelfB0, shelfB1, shelfB2, shelfA1, shelfA2, highPassA1, highPassA2;
    std::array<std::array<FourLanes, TruePeakTaps::tapsPerPhase>, 3> peakTaps;

    // Filter states (transposed direct form II) and the interpolator's last inputs.
    FourLanes shelf1, shelf2, highPass1, highPass2;
    std::array<FourLanes, peakHistory> peakInputs;

    int framesInStep = 0;
    std::array<double, 4> channelEnergy{}; // this step's, per channel
    std::uint64_t steps = 0;
    std::array<SourceState, 2> sources;

    void resetFilters() noexcept
    {
        shelf1 = shelf2 = highPass1 = highPass2 = FourLanes::zero();
        peakInputs.fill(FourLanes::zero());
    }

    void clearSourceFilters(int source) noexcept
    {
        for (auto* lanes : {&shelf1, &shelf2, &highPass1, &highPass2})
            clearSource(*lanes, source);
        for (auto& lanes : peakInputs)
            clearSource(lanes, source);
    }

    void reset() noexcept
    {
        resetFilters();
        framesInStep = 0;
        channelEnergy.fill(0.0);
        steps = 0;
        for (auto& source : sources)
            source.reset();
    }

    void filterChunk(const float* const* channels, int offset, int n) noexcept;
    void completeStep() noexcept;
};

void SourcePairLoudness::State::filterChunk(const float* const* channels, int offset, int n) noexcept
{
    const float* in[4];
    for (int c = 0; c < 4; ++c)
        in[c] = channels[c] != nullptr ? channels[c] + offset : silence;

    // The interpolator's window runs over its last inputs, then this chunk's frames.
    FourLanes line[peakHistory + chunkFrames];
    std::copy(peakInputs.begin(), peakInputs.end(), line);
    FourLanes* frames = line + peakHistory;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        auto a = FourLanes::load(in[0] + i), b = FourLanes::load(in[1] + i);
        auto c = FourLanes::load(in[2] + i), d = FourLanes::load(in[3] + i);
        transpose(a, b, c, d);
        frames[i] = a;
        frames[i + 1] = b;
        frames[i + 2] = c;
        frames[i + 3] = d;
    }
    for (; i < n; ++i)
    {
        const float frame[4] = {in[0][i], in[1][i], in[2][i], in[3][i]};
        frames[i] = FourLanes::load(frame);
    }

    // K-weighting and the sum of squares.
    auto s1 = shelf1, s2 = shelf2, h1 = highPass1, h2 = highPass2;
    auto energy = FourLanes::zero();
    const auto minusTwo = FourLanes::splat(-2.0f);
    for (i = 0; i < n; ++i)
    {
        const auto x = frames[i];
        const auto y = shelfB0 * x + s1;
        s1 = shelfB1 * x - shelfA1 * y + s2;
        s2 = shelfB2 * x - shelfA2 * y;
        const auto z = y + h1;
        h1 = minusTwo * y - highPassA1 * z + h2;
        h2 = y - highPassA2 * z;
        energy = energy + z * z;
    }
    shelf1 = s1;
    shelf2 = s2;
    highPass1 = h1;
    highPass2 = h2;

    // True peak: each input and the three points after the one peakTaps' delay back.
    auto peak = FourLanes::zero();
    for (i = 0; i < n; ++i)
    {
        const FourLanes* window = line + i;
        auto p1 = FourLanes::zero(), p2 = FourLanes::zero(), p3 = FourLanes::zero();
        for (int k = 0; k < TruePeakTaps::tapsPerPhase; ++k)
        {
            const auto x = window[k];
            p1 = p1 + peakTaps[0][static_cast<size_t>(k)] * x;
            p2 = p2 + peakTaps[1][static_cast<size_t>(k)] * x;
            p3 = p3 + peakTaps[2][static_cast<size_t>(k)] * x;
        }
        peak = maximum(peak, magnitude(frames[i]));
        peak = maximum(peak, maximum(magnitude(p1), maximum(magnitude(p2), magnitude(p3))));
    }
    std::copy(line + n, line + n + peakHistory, peakInputs.begin());

    // A lane whose energy or filter state is not finite had a bad sample (or
    // one so large that its square overflowed): the source's step is left out
    // and its filters start afresh.
    float energies[4], peaks[4], states[4];
    energy.store(energies);
    peak.store(peaks);
    const auto zero = FourLanes::zero();
    (s1 * zero + s2 * zero + h1 * zero + h2 * zero).store(states); // NaN where a state is not finite
    for (int source = 0; source < 2; ++source)
    {
        auto& state = sources[static_cast<size_t>(source)];
        bool finite = true;
        for (int c = 2 * source; c < 2 * source + 2; ++c)
            finite = finite && std::isfinite(energies[c]) && std::isfinite(peaks[c]) && states[c] == 0.0f;
        if (!finite)
        {
            state.badStep = true;
            clearSourceFilters(source);
            continue;
        }
        if (state.badStep)
            continue;
        for (int c = 2 * source; c < 2 * source + 2; ++c)
            channelEnergy[static_cast<size_t>(c)] += static_cast<double>(energies[c]);
        state.peak = std::max({state.peak, peaks[2 * source], peaks[2 * source + 1]});
        state.values.truePeak = toFloat(20.0 * std::log10(static_cast<double>(state.peak)));
    }
}

void SourcePairLoudness::State::completeStep() noexcept
{
    for (int source = 0; source < 2; ++source)
    {
        auto& state = sources[static_cast<size_t>(source)];
        if (state.badStep)
            state.badStep = false; // holds its values
        else
            state.completeStep(channelEnergy[static_cast<size_t>(2 * source)] +
                                   channelEnergy[static_cast<size_t>(2 * source + 1)],
                               stepLength);
    }
    channelEnergy.fill(0.0);
    framesInStep = 0;
    ++steps;
}

SourcePairLoudness::SourcePairLoudness()
    : state(new State)
{
    prepare(48000.0);
}

SourcePairLoudness::~SourcePairLoudness()
{
    delete state;
}

void SourcePairLoudness::prepare(double sampleRate)
{
    // Out of range (or not a number): the nearest rate that is in range.
    sampleRate = sampleRate >= 8000.0 ? std::min(sampleRate, 384000.0) : 8000.0;
    auto& s = *state;
    s.stepLength = static_cast<int>(std::lround(sampleRate / 10.0));

    const auto k = designKWeighting(sampleRate);
    const auto lanes = [](double coefficient) { return FourLanes::splat(static_cast<float>(coefficient)); };
    s.shelfB0 = lanes(k.shelf.b0);
    s.shelfB1 = lanes(k.shelf.b1);
    s.shelfB2 = lanes(k.shelf.b2);
    s.shelfA1 = lanes(k.shelf.a1);
    s.shelfA2 = lanes(k.shelf.a2);
    s.highPassA1 = lanes(k.highPass.a1);
    s.highPassA2 = lanes(k.highPass.a2);

    const auto taps = designTruePeakTaps();
    for (size_t p = 0; p < 3; ++p)
        for (size_t i = 0; i < TruePeakTaps::tapsPerPhase; ++i)
            s.peakTaps[p][i] = FourLanes::splat(taps.taps[p][i]);

    s.reset();
}

void SourcePairLoudness::reset() noexcept
{
    state->reset();
}

void SourcePairLoudness::restartGating() noexcept
{
    for (auto& source : state->sources)
        source.restartGating();
}

void SourcePairLoudness::process(const float* const* channels, int numFrames) noexcept
{
    static const float* const noChannels[4] = {nullptr, nullptr, nullptr, nullptr};
    if (channels == nullptr)
        channels = noChannels;
    // Flushes denormals to zero while the filters ring out into silence.
    juce::ScopedNoDenormals noDenormals;
    auto& s = *state;
    for (int done = 0; done < numFrames;)
    {
        const int n = std::min({numFrames - done, chunkFrames, s.stepLength - s.framesInStep});
        s.filterChunk(channels, done, n);
        done += n;
        s.framesInStep += n;
        if (s.framesInStep == s.stepLength)
            s.completeStep();
    }
}

SourceLoudness SourcePairLoudness::source(int index) const noexcept
{
    if (index < 0 || index >= numSources)
        return {};
    return state->sources[static_cast<size_t>(index)].values;
}

std::uint64_t SourcePairLoudness::stepsCompleted() const noexcept
{
    return state->steps;
}
} // namespace tarvo::dsp
