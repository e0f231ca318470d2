/*
 * Meters a render with two dsp::SourcePairLoudness meters, one for A and B and one for the output,
 * and records their short-term values each time a meter completes a step. feed cuts each block
 * into pieces of at most half a 100 ms step and records one step whenever the meter's step count
 * changes. points() pairs the input and output records by index to build the plot's points and the
 * trim seen in the output. oneDecimal formats the values for report().
 */
#include "RenderLoudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvo::renderloudness
{
namespace
{
constexpr double stepSeconds = 0.1;

bool finite(float value)
{
    return std::isfinite(value);
}
} // namespace

std::string oneDecimal(float value)
{
    if (!finite(value))
        return value < 0.0f || std::isnan(value) ? "-inf" : "inf";
    auto rounded = std::round(static_cast<double>(value) * 10.0) / 10.0;
    // -0.04 rounds to -0.0; assigning 0.0 replaces the negative zero, so "%.1f" prints "0.0".
    if (rounded == 0.0)
        rounded = 0.0; // no "-0.0"
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", rounded);
    return text;
}

RenderLoudness::RenderLoudness(double rate)
    : piece(std::max(1, static_cast<int>(rate * stepSeconds / 2.0)))
{
    inputMeter.prepare(rate);
    outputMeter.prepare(rate);
}

template <typename Seen>
void RenderLoudness::feed(dsp::SourcePairLoudness& meter, const float* const* channels, int frames, Seen seen)
{
    for (int done = 0; done < frames;)
    {
        const int count = std::min(piece, frames - done);
        const float* at[dsp::SourcePairLoudness::numChannels] = {};
        for (int c = 0; c < dsp::SourcePairLoudness::numChannels; ++c)
            at[c] = channels[c] != nullptr ? channels[c] + done : nullptr;
        const auto before = meter.stepsCompleted();
        meter.process(at, count);
        // With 100 ms steps, a piece of half a step cannot span two step ends, so one record per
        // change keeps every step.
        if (meter.stepsCompleted() != before)
            seen();
        done += count;
    }
}

void RenderLoudness::addInputs(const float* const* channels, int numChannels, int frames)
{
    const float* four[dsp::SourcePairLoudness::numChannels] = {};
    // Only the first four channels are used; fewer leave the rest null, which the meter takes as
    // silence.
    for (int c = 0; c < std::min(numChannels, dsp::SourcePairLoudness::numChannels); ++c)
        four[c] = channels[c];
    feed(inputMeter, four, frames,
         [this] {
             inputSteps.push_back({inputMeter.source(0).shortTerm, inputMeter.source(1).shortTerm});
         });
}

void RenderLoudness::addOutput(const float* const* channels, int numChannels, int frames, bool playsB,
                               float levelDecibels)
{
    if (numChannels < 1)
        return;
    // The output fills source 0's two lanes, and a mono output is used for both. Source 1 stays
    // null.
    const float* four[dsp::SourcePairLoudness::numChannels] = {channels[0],
                                                               numChannels > 1 ? channels[1] : channels[0]};
    feed(outputMeter, four, frames,
         [&] {
             outputSteps.push_back({outputMeter.source(0).shortTerm, playsB, levelDecibels});
         });
}

std::vector<LoudnessPoint> RenderLoudness::points() const
{
    std::vector<LoudnessPoint> result;
    // Steps that one side has and the other does not yet have are left out.
    const auto count = std::min(inputSteps.size(), outputSteps.size());
    result.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        LoudnessPoint point;
        // Point i ends its step at (i+1) × 0.1 s, so the first point is at 0.1 s.
        point.seconds = static_cast<double>(i + 1) * stepSeconds;
        point.a = inputSteps[i].a;
        point.b = inputSteps[i].b;
        point.output = outputSteps[i].output;
        const float playing = outputSteps[i].playsB ? point.b : point.a;
        if (finite(point.output) && finite(playing) && finite(outputSteps[i].levelDecibels))
            point.trimSeen = point.output - playing - outputSteps[i].levelDecibels;
        result.push_back(point);
    }
    return result;
}

void RenderLoudness::report(std::ostream& out) const
{
    const auto line = [&out](const char* name, const dsp::SourceLoudness& loudness)
    {
        out << name << ": I " << oneDecimal(loudness.integrated) << " LUFS, TP "
            << oneDecimal(loudness.truePeak) << " dBTP\n";
    };
    line("A", a());
    line("B", b());
    line("Output", output());
}
} // namespace tarvo::renderloudness
