/*
 * Reports the offset that dsp::AlignmentAnalysis finds between B and A, and how deep the null in
 * the output is. Input frames go to the analysis and, as A's left and right energy, into a ring of
 * 10 ms pieces. Output frames go into a second ring, and the latest level is kept as a gain.
 * nullDepthDecibels compares the totals of the two rings over the last 3 s, and report prints the
 * offset line and, on request, the null line.
 */
#include "RenderAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tarvo::renderloudness
{
namespace
{
constexpr double pieceSeconds = 0.01;
constexpr int piecesKept = 300; // 3 s
} // namespace

void RenderAlignment::EnergyRing::add(double energy, int pieceFrames)
{
    current += energy;
    // A piece is kept only once it is full, so total() leaves out the piece still being summed.
    if (++framesInCurrent < pieceFrames)
        return;
    // The ring grows to 300 pieces and then overwrites the oldest. `next` wraps from the start, so
    // once the ring is full it points at the oldest piece.
    if (pieces.size() < piecesKept)
        pieces.push_back(current);
    else
        pieces[next] = current;
    next = (next + 1) % piecesKept;
    current = 0.0;
    framesInCurrent = 0;
}

double RenderAlignment::EnergyRing::total() const
{
    return std::accumulate(pieces.begin(), pieces.end(), 0.0);
}

RenderAlignment::RenderAlignment(double sampleRate)
    : rate(sampleRate)
    , pieceFrames(std::max(1, static_cast<int>(sampleRate * pieceSeconds)))
{
    analysis.prepare(sampleRate);
    analysis.setEstimating(true);
}

void RenderAlignment::addInputs(const float* const* channels, int frames)
{
    analysis.process(channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double left = channels[0] != nullptr ? static_cast<double>(channels[0][i]) : 0.0;
        // Only A's two channels are measured; a missing right channel copies the left, and a
        // missing left channel counts as silence.
        const double right = channels[1] != nullptr ? static_cast<double>(channels[1][i]) : left;
        aEnergy.add(left * left + right * right, pieceFrames);
    }
}

void RenderAlignment::addOutput(const float* const* channels, int numChannels, int frames,
                                float levelDecibels)
{
    if (numChannels < 1)
        return;
    // dB to gain: -6 dB gives about 0.501.
    levelGain = std::pow(10.0, static_cast<double>(levelDecibels) / 20.0);
    const float* right = numChannels > 1 ? channels[1] : channels[0];
    for (int i = 0; i < frames; ++i)
    {
        const double l = channels[0][i];
        const double r = right[i];
        outputEnergy.add(l * l + r * r, pieceFrames);
    }
}

double RenderAlignment::nullDepthDecibels() const
{
    // Energy scales with the square of the gain, so A's energy is compared as if played at the
    // level. When A is silent, the reference is not positive and the depth is NaN.
    const auto reference = aEnergy.total() * levelGain * levelGain;
    if (!(reference > 0.0) || !std::isfinite(reference))
        return std::nan("");
    // The 1e-30 floor keeps the logarithm finite when the output is silent.
    return 10.0 * std::log10(std::max(outputEnergy.total(), 1e-30) / reference);
}

void RenderAlignment::report(std::ostream& out, bool withNull) const
{
    const auto alignment = found();
    char text[96];
    // A default-constructed Alignment means the analysis found nothing.
    if (alignment == dsp::Alignment{})
        std::snprintf(text, sizeof text, "Offset: none found");
    else
        std::snprintf(text, sizeof text, "Offset: B %+d samples (%+.2f ms)%s", alignment.offset,
                      1000.0 * alignment.offset / rate, alignment.inverted ? ", inverted" : "");
    out << text << '\n';
    if (withNull)
    {
        const auto depth = nullDepthDecibels();
        if (std::isfinite(depth))
            std::snprintf(text, sizeof text, "Null: %.1f dB", depth);
        else
            std::snprintf(text, sizeof text, "Null: -");
        out << text << '\n';
    }
}
} // namespace tarvo::renderloudness
