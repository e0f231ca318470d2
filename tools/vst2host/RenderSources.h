#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace juce
{
class AudioFormatReader;
}

namespace tarvo::vst2host
{
/** A stereo signal that the renderer reads a block at a time. */
class StereoSource
{
public:
    virtual ~StereoSource() = default;
    /** Frames the source has; -1 for an endless one. */
    virtual int64_t lengthInFrames() const = 0;
    /** The source's own rate; 0 when it takes the render's rate. */
    virtual double sampleRate() const = 0;
    /** Writes frames [start, start + frames) into left and right; silence past the end. */
    virtual void read(float* left, float* right, int64_t start, int32_t frames) = 0;
};

/** A sine tone at -12 dBFS on both channels, endless. */
std::unique_ptr<StereoSource> makeToneSource(double frequency, double sampleRate);

/** An audio file in any format JUCE reads (WAV, AIFF, FLAC, Ogg Vorbis); a mono
    file feeds both channels, a file with more channels gives its first two. */
struct OpenedSource
{
    std::unique_ptr<StereoSource> source; // null on failure
    std::string error;
};
OpenedSource openAudioFile(const std::string& path);

struct RenderOptions;

/** Signals A and B of a render, with its rate and length. */
struct RenderInputs
{
    std::unique_ptr<StereoSource> a;
    std::unique_ptr<StereoSource> b;
    double sampleRate = 0.0;
    int64_t frames = 0;
};

/** Opens the input files, or makes the test tones (440 Hz for A, 660 Hz for B),
    and settles the render's rate and length; an error text, or empty. */
std::string prepareRenderInputs(const RenderOptions& options, RenderInputs& inputs);
} // namespace tarvo::vst2host
