#pragma once

#include "dsp/SourcePairLoudness.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tarvo::renderloudness
{
/** Short-term loudness at the end of one 100 ms step of a render, LUFS; minus
    infinity where there is nothing to say. trimSeen is what the renderer can
    see of a trim on B: the output's short-term loudness less the playing
    source's and less the level, in dB. */
struct LoudnessPoint
{
    double seconds = 0.0;
    float a = dsp::SourceLoudness::none;
    float b = dsp::SourceLoudness::none;
    float output = dsp::SourceLoudness::none;
    float trimSeen = dsp::SourceLoudness::none;
};

/** Measures a render as the plug-in measures its sources: A and B through one
    meter, the output through another (in its first source's lanes). Inputs
    and outputs are fed separately, each in the order of the render; the
    short-term values are kept at every 100 ms step for a plot. */
class RenderLoudness
{
public:
    explicit RenderLoudness(double sampleRate);

    /** Frames of the plug-in's inputs: A left, A right, B left, B right (null: silence). */
    void addInputs(const float* const* channels, int numChannels, int frames);
    /** Frames of the plug-in's output (its first two channels; one is taken as both), with what
        the plug-in plays over them: B or A, at the level in dB. */
    void addOutput(const float* const* channels, int numChannels, int frames, bool playsB,
                   float levelDecibels);

    dsp::SourceLoudness a() const noexcept { return inputMeter.source(0); }
    dsp::SourceLoudness b() const noexcept { return inputMeter.source(1); }
    dsp::SourceLoudness output() const noexcept { return outputMeter.source(0); }

    /** One point per completed 100 ms step of both the inputs and the output. */
    std::vector<LoudnessPoint> points() const;

    /** The three lines of the report: "A: I -23.0 LUFS, TP -20.0 dBTP", then B and Output. */
    void report(std::ostream& out) const;

private:
    /** Feeds a meter in pieces of at most half a step, so that no step goes by unseen. */
    template <typename Seen>
    void feed(dsp::SourcePairLoudness& meter, const float* const* channels, int frames, Seen seen);

    int piece; // frames fed at a time
    dsp::SourcePairLoudness inputMeter;
    dsp::SourcePairLoudness outputMeter;
    struct InputStep
    {
        float a, b;
    };
    struct OutputStep
    {
        float output;
        bool playsB;
        float levelDecibels;
    };
    std::vector<InputStep> inputSteps;
    std::vector<OutputStep> outputSteps;
};

/** "-23.0", or "-inf" where there is no value. */
std::string oneDecimal(float value);
} // namespace tarvo::renderloudness
