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
} // namespace tarvo::vst2host
