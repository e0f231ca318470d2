#include "dsp/AlignmentAnalysis.h"

#include "dsp/Decimator.h"
#include "dsp/PhatCorrelator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tarvo::dsp
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
/** The coarse search runs at most at this rate. */
constexpr double coarseRate = 8000.0;
/** The coarse search's window. */
constexpr double coarseWindowSeconds = 2.5;
/** The coarse search weighs the bins from here to 0.28 of the decimated rate
    (the anti-alias filter cuts at 0.35). */
constexpr double lowestWeightedHz = 20.0;
constexpr double highestWeightedShare = 0.28;
/** The tapers of the coarse window; the refine's are an eighth as long. */
constexpr double taperSeconds = 0.2;
/** The full-rate refine's window. */
constexpr double refineSeconds = 0.25;
/** A source whose mean square is below this (-90 dBFS) counts as silent. */
constexpr double silentMeanSquare = 1.0e-9;
/** A stretch of either source this long below silentMeanSquare holds g. */
constexpr double silenceStretchSeconds = 0.1;
/** Samples beyond this (120 dB above full scale) are bad input, like NaN. */
constexpr float largestSample = 1.0e6f;
/** A peak is clear when it is this much above everything outside its
    neighbourhood and this much above the correlation's rms. */
constexpr float clearPeakRatio = 2.0f;
constexpr float peakOverRms = 8.0f;
constexpr int peakNeighbourhood = 3; // decimated samples
/** The final pick looks this far either side of the refined peak. */
constexpr int finalPickReach = 2;

int ceilLog2(int n)
{
    int order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

/** The last `count` values before absolute index `end` of a ring that holds
    index i at i % size. */
template <typename Write>
void readRing(const std::vector<float>& ring, std::int64_t end, int count, Write&& write)
{
    const auto size = static_cast<std::int64_t>(ring.size());
    auto at = static_cast<size_t>(((end - count) % size + size) % size);
    for (int i = 0; i < count; ++i)
    {
        write(i, ring[at]);
        if (++at == ring.size())
            at = 0;
    }
}
} // namespace

struct AlignmentAnalysis::State
{
    // Fixed by prepare().
    double sampleRate = 48000.0;
    int factor = 1;       // decimation of the coarse search
    int maxOffset = 0;    // full-rate samples
    int coarseMaxLag = 0; // decimated samples
    int coarseWindow = 0; // decimated samples
    int coarseLowBin = 0, coarseHighBin = 0;
    int refineReach = 0;    // full-rate samples either side of the coarse lag
    int refineWindow = 0;   // full-rate samples
    int nullWindow = 0;     // full-rate samples
    int silenceStretch = 0; // full-rate samples: this long below -90 dBFS is silence
    int hop = 0, firstAnalysis = 0;
    std::vector<float> a, b; // full-rate mono sums, index i at i % size
    std::vector<float> aDecimated, bDecimated;
    Decimator decimator;
    PhatCorrelator coarse, refine;
    std::vector<float> coarseLags, refineLags;

    // The history.
    std::int64_t seen = 0; // full-rate frames since reset
    std::int64_t seenDecimated = 0;
    std::int64_t lastBad = -1; // index of the last sample that was not finite
    std::int64_t nextAnalysis = 0;
    std::optional<Alignment> lastEstimate; // the previous analysis's, when it was reliable

    // What is in force.
    bool estimating = false;
    Alignment inForce;
    double gain = nan;
    double nullDepth = nan;
    std::uint64_t analyses = 0;

    void forgetHistory() noexcept
    {
        seen = 0;
        seenDecimated = 0;
        lastBad = -1;
        nextAnalysis = firstAnalysis;
        lastEstimate.reset();
        decimator.reset();
    }

    void push(float monoA, float monoB) noexcept
    {
        if (!(std::abs(monoA) <= largestSample) || !(std::abs(monoB) <= largestSample))
        {
            lastBad = seen;
            monoA = std::abs(monoA) <= largestSample ? monoA : 0.0f;
            monoB = std::abs(monoB) <= largestSample ? monoB : 0.0f;
        }
        const auto at = static_cast<size_t>(seen % static_cast<std::int64_t>(a.size()));
        a[at] = monoA;
        b[at] = monoB;
        ++seen;
        float x = 0.0f, y = 0.0f;
        if (decimator.push(monoA, monoB, x, y))
        {
            const auto d = static_cast<size_t>(seenDecimated % static_cast<std::int64_t>(aDecimated.size()));
            aDecimated[d] = x;
            bDecimated[d] = y;
            ++seenDecimated;
        }
        if (seen == nextAnalysis)
        {
            analyse();
            nextAnalysis += hop;
        }
    }

    void analyse() noexcept
    {
        ++analyses;
        if (estimating)
        {
            const std::optional<Alignment> estimate = estimateAlignment();
            if (estimate && lastEstimate && *estimate == *lastEstimate)
                inForce = *estimate;
            lastEstimate = estimate;
        }
        fit();
    }

    bool taintedSince(std::int64_t start) const noexcept { return lastBad >= start; }

    std::optional<Alignment> estimateAlignment() noexcept
    {
        const int length = static_cast<int>(std::min<std::int64_t>(seenDecimated, coarseWindow));
        const int maxLag = std::min(coarseMaxLag, length - 1);
        if (length < coarseWindow / 8 || taintedSince(seen - static_cast<std::int64_t>(length) * factor))
            return std::nullopt;

        // Coarse: the decimated window, both sources over the same span.
        double energyA = 0.0, energyB = 0.0;
        auto* packed = coarse.input();
        readRing(aDecimated, seenDecimated, length,
                 [&](int i, float v)
                 {
                     packed[i].real(v);
                     energyA += static_cast<double>(v) * static_cast<double>(v);
                 });
        readRing(bDecimated, seenDecimated, length,
                 [&](int i, float v)
                 {
                     packed[i].imag(v);
                     energyB += static_cast<double>(v) * static_cast<double>(v);
                 });
        if (energyA < silentMeanSquare * length || energyB < silentMeanSquare * length)
            return std::nullopt;
        float* lags = coarseLags.data();
        if (!coarse.correlate(length, maxLag, coarseLowBin, coarseHighBin, lags))
            return std::nullopt;
        const int peak = clearPeak(lags, maxLag);
        if (peak < 0)
            return std::nullopt;
        double fraction = 0.0;
        if (peak > 0 && peak < 2 * maxLag)
        {
            const double left = std::abs(lags[peak - 1]), middle = std::abs(lags[peak]),
                         right = std::abs(lags[peak + 1]);
            const double curvature = left - 2.0 * middle + right;
            if (curvature < 0.0)
                fraction = std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
        }
        const auto coarseOffset = static_cast<int>(std::lround((peak - maxLag + fraction) * factor));

        // Refine at full rate, with B shifted by the coarse offset.
        const int reach = refineReach;
        const std::int64_t usable = seen - std::abs(coarseOffset);
        const int window = static_cast<int>(std::min<std::int64_t>(refineWindow, usable));
        if (window < refineWindow / 4)
            return std::nullopt;
        const std::int64_t endA = coarseOffset >= 0 ? seen - coarseOffset : seen;
        const std::int64_t endB = coarseOffset >= 0 ? seen : seen + coarseOffset;
        auto* fine = refine.input();
        readRing(a, endA, window, [&](int i, float v) { fine[i].real(v); });
        readRing(b, endB, window, [&](int i, float v) { fine[i].imag(v); });
        float* refined = refineLags.data();
        if (!refine.correlate(window, reach, 1, refine.size() / 2, refined))
            return std::nullopt;
        int best = 0;
        for (int k = 1; k <= 2 * reach; ++k)
            if (std::abs(refined[k]) > std::abs(refined[best]))
                best = k;
        const int refinedOffset = coarseOffset + best - reach;
        const bool inverted = refined[best] < 0.0f;

        // The final pick: the deepest least-squares null near the refined peak.
        int offset = refinedOffset;
        double deepest = -1.0;
        for (int candidate = refinedOffset - finalPickReach; candidate <= refinedOffset + finalPickReach;
             ++candidate)
        {
            const Sums sums = sumsOver(candidate, window);
            if (sums.count == 0 || !(sums.bb > 0.0))
                continue;
            const double explained = sums.ab * sums.ab / sums.bb;
            if (explained > deepest)
            {
                deepest = explained;
                offset = candidate;
            }
        }
        if (deepest < 0.0 || std::abs(offset) > maxOffset)
            return std::nullopt;
        return Alignment{offset, inverted};
    }

    /** The index of the one clear peak among lags[0..2*maxLag], or -1. */
    static int clearPeak(const float* lags, int maxLag) noexcept
    {
        const int count = 2 * maxLag + 1;
        int peak = 0;
        for (int k = 1; k < count; ++k)
            if (std::abs(lags[k]) > std::abs(lags[peak]))
                peak = k;
        float rival = 0.0f;
        double squares = 0.0;
        int outside = 0;
        for (int k = 0; k < count; ++k)
        {
            if (std::abs(k - peak) <= peakNeighbourhood)
                continue;
            rival = std::max(rival, std::abs(lags[k]));
            squares += static_cast<double>(lags[k]) * static_cast<double>(lags[k]);
            ++outside;
        }
        const float height = std::abs(lags[peak]);
        if (outside == 0 || !(height > 0.0f))
            return -1;
        const auto rms = static_cast<float>(std::sqrt(squares / outside));
        if (height < clearPeakRatio * rival || height < peakOverRms * rms)
            return -1;
        return peak;
    }

    struct Sums
    {
        double ab = 0.0, bb = 0.0;
        int count = 0;
    };

    /** Sums over the last `window` pairs (a[t - offset], b[t]) that the history holds. */
    Sums sumsOver(int offset, int window) const noexcept
    {
        Sums sums;
        const std::int64_t usable =
            std::min<std::int64_t>(seen, static_cast<std::int64_t>(a.size())) - std::abs(offset);
        sums.count = static_cast<int>(std::clamp<std::int64_t>(usable, 0, window));
        const std::int64_t endA = offset >= 0 ? seen - offset : seen;
        const std::int64_t endB = offset >= 0 ? seen : seen + offset;
        forEachPair(endA, endB, sums.count,
                    [&](double x, double y)
                    {
                        sums.ab += x * y;
                        sums.bb += y * y;
                    });
        return sums;
    }

    template <typename Visit>
    void forEachPair(std::int64_t endA, std::int64_t endB, int count, Visit&& visit) const noexcept
    {
        const auto size = static_cast<std::int64_t>(a.size());
        auto atA = static_cast<size_t>(((endA - count) % size + size) % size);
        auto atB = static_cast<size_t>(((endB - count) % size + size) % size);
        for (int i = 0; i < count; ++i)
        {
            visit(static_cast<double>(a[atA]), static_cast<double>(b[atB]));
            if (++atA == a.size())
                atA = 0;
            if (++atB == b.size())
                atB = 0;
        }
    }

    /** Fits g over the null window with the alignment in force, unless a
        stretch of it is silent in either source (g is then held until the
        stretch has left the window) or it holds a bad sample (g and the null
        depth are then held); the null depth is that of the g in force. */
    void fit() noexcept
    {
        const Alignment used = estimating ? inForce : Alignment{};
        const int count = static_cast<int>(std::clamp<std::int64_t>(
            std::min<std::int64_t>(seen, static_cast<std::int64_t>(a.size())) - std::abs(used.offset), 0,
            nullWindow));
        const std::int64_t endA = used.offset >= 0 ? seen - used.offset : seen;
        const std::int64_t endB = used.offset >= 0 ? seen : seen + used.offset;
        if (count == 0 || taintedSince(std::min(endA, endB) - count))
            return;

        double aa = 0.0, ab = 0.0, bb = 0.0;
        double stretchA = 0.0, stretchB = 0.0;
        int inStretch = 0;
        bool silentStretch = false;
        forEachPair(endA, endB, count,
                    [&](double x, double y)
                    {
                        aa += x * x;
                        ab += x * y;
                        bb += y * y;
                        stretchA += x * x;
                        stretchB += y * y;
                        if (++inStretch == silenceStretch)
                        {
                            silentStretch = silentStretch || stretchA < silentMeanSquare * inStretch ||
                                            stretchB < silentMeanSquare * inStretch;
                            stretchA = stretchB = 0.0;
                            inStretch = 0;
                        }
                    });
        if (inStretch > 0)
            silentStretch = silentStretch || stretchA < silentMeanSquare * inStretch ||
                            stretchB < silentMeanSquare * inStretch;
        const double sign = used.inverted ? -1.0 : 1.0;
        if (!silentStretch)
            gain = sign * ab / bb;
        if (aa < silentMeanSquare * count || std::isnan(gain))
        {
            nullDepth = nan;
            return;
        }
        // The residual summed anew rather than as aa - ab^2/bb, which cancels
        // to rounding noise for deep nulls.
        const double g = sign * gain;
        double residual = 0.0;
        forEachPair(endA, endB, count,
                    [&](double x, double y)
                    {
                        const double d = x - g * y;
                        residual += d * d;
                    });
        nullDepth = 10.0 * std::log10(residual / aa);
    }
};

AlignmentAnalysis::AlignmentAnalysis()
    : state(std::make_unique<State>())
{
    prepare(48000.0);
}

AlignmentAnalysis::~AlignmentAnalysis() = default;

void AlignmentAnalysis::prepare(double sampleRate)
{
    State& s = *state;
    const double rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 8000.0, 384000.0) : 48000.0;
    s.sampleRate = rate;
    s.factor = static_cast<int>(std::ceil(rate / coarseRate - 1.0e-9));
    const double decimatedRate = rate / s.factor;
    s.maxOffset = static_cast<int>(std::lround(maxOffsetSeconds * rate));
    s.coarseMaxLag = (s.maxOffset + s.factor - 1) / s.factor + 1;
    s.coarseWindow = static_cast<int>(std::lround(coarseWindowSeconds * decimatedRate));
    const int coarseOrder = ceilLog2(s.coarseWindow + s.coarseMaxLag + 1);
    s.coarse.prepare(coarseOrder, static_cast<int>(taperSeconds * decimatedRate));
    s.coarseLowBin = static_cast<int>(std::ceil(lowestWeightedHz * s.coarse.size() / decimatedRate));
    s.coarseHighBin = static_cast<int>(highestWeightedShare * s.coarse.size());
    s.refineReach = 2 * s.factor + 2;
    const int refineOrder = ceilLog2(static_cast<int>(refineSeconds * rate) + s.refineReach + 1);
    s.refine.prepare(refineOrder, static_cast<int>(taperSeconds * 0.125 * rate));
    s.refineWindow = s.refine.size() - s.refineReach - 1;
    s.nullWindow = static_cast<int>(std::lround(nullWindowSeconds * rate));
    s.silenceStretch = static_cast<int>(std::lround(silenceStretchSeconds * rate));
    s.hop = static_cast<int>(std::lround(hopSeconds * rate));
    s.firstAnalysis = static_cast<int>(std::lround(firstAnalysisSeconds * rate));
    const auto history = static_cast<size_t>(std::lround(historySeconds * rate)) + 1;
    s.a.assign(history, 0.0f);
    s.b.assign(history, 0.0f);
    s.aDecimated.assign(static_cast<size_t>(s.coarseWindow), 0.0f);
    s.bDecimated.assign(static_cast<size_t>(s.coarseWindow), 0.0f);
    s.coarseLags.assign(static_cast<size_t>(2 * s.coarseMaxLag + 1), 0.0f);
    s.refineLags.assign(static_cast<size_t>(2 * s.refineReach + 1), 0.0f);
    s.decimator.prepare(s.factor);
    s.analyses = 0;
    s.forgetHistory();
}

void AlignmentAnalysis::reset() noexcept
{
    state->forgetHistory();
}

void AlignmentAnalysis::setEstimating(bool on) noexcept
{
    State& s = *state;
    if (on == s.estimating)
        return;
    s.estimating = on;
    s.lastEstimate.reset();
    if (!on)
        s.inForce = {}; // the next switch-on starts afresh, unless restore() comes first
}

bool AlignmentAnalysis::isEstimating() const noexcept
{
    return state->estimating;
}

void AlignmentAnalysis::process(const float* const* channels, int numFrames) noexcept
{
    if (channels == nullptr || numFrames <= 0)
        return;
    const float* aL = channels[0];
    const float* aR = channels[1];
    const float* bL = channels[2];
    const float* bR = channels[3];
    State& s = *state;
    for (int i = 0; i < numFrames; ++i)
    {
        const float monoA = 0.5f * ((aL != nullptr ? aL[i] : 0.0f) + (aR != nullptr ? aR[i] : 0.0f));
        const float monoB = 0.5f * ((bL != nullptr ? bL[i] : 0.0f) + (bR != nullptr ? bR[i] : 0.0f));
        s.push(monoA, monoB);
    }
}

Alignment AlignmentAnalysis::alignment() const noexcept
{
    return state->estimating ? state->inForce : Alignment{};
}

void AlignmentAnalysis::restore(Alignment alignment) noexcept
{
    State& s = *state;
    alignment.offset = std::clamp(alignment.offset, -s.maxOffset, s.maxOffset);
    s.inForce = alignment;
    s.lastEstimate.reset();
}

float AlignmentAnalysis::differenceGain() const noexcept
{
    return static_cast<float>(state->gain);
}

float AlignmentAnalysis::nullDepthDecibels() const noexcept
{
    return static_cast<float>(state->nullDepth);
}

std::uint64_t AlignmentAnalysis::analysesRun() const noexcept
{
    return state->analyses;
}

std::size_t AlignmentAnalysis::bytesAllocated() const noexcept
{
    const State& s = *state;
    const auto floats = s.a.capacity() + s.b.capacity() + s.aDecimated.capacity() + s.bDecimated.capacity() +
                        s.coarseLags.capacity() + s.refineLags.capacity();
    // Each correlator: two complex buffers plus the FFT's two twiddle tables (forward and inverse).
    const auto complexes = 4u * static_cast<size_t>(s.coarse.size() + s.refine.size());
    return sizeof(State) + floats * sizeof(float) + complexes * sizeof(juce::dsp::Complex<float>);
}
} // namespace tarvo::dsp
