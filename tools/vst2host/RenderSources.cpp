#include "RenderSources.h"

#include <algorithm>
#include <cmath>
#include <juce_audio_formats/juce_audio_formats.h>

namespace tarvo::vst2host
{
namespace
{
class ToneSource final : public StereoSource
{
public:
    ToneSource(double toneFrequency, double rate)
        : frequency(toneFrequency)
        , renderRate(rate)
    {
    }

    int64_t lengthInFrames() const override { return -1; }
    double sampleRate() const override { return 0.0; }

    void read(float* left, float* right, int64_t start, int32_t frames) override
    {
        constexpr double amplitude = 0.25; // -12 dBFS
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / renderRate;
        for (int32_t i = 0; i < frames; ++i)
        {
            // From the absolute frame, so every block boundary is seamless.
            const auto value =
                static_cast<float>(amplitude * std::sin(step * static_cast<double>(start + i)));
            left[i] = value;
            right[i] = value;
        }
    }

private:
    double frequency;
    double renderRate;
};

class FileSource final : public StereoSource
{
public:
    explicit FileSource(std::unique_ptr<juce::AudioFormatReader> fileReader)
        : reader(std::move(fileReader))
    {
    }

    int64_t lengthInFrames() const override { return reader->lengthInSamples; }
    double sampleRate() const override { return reader->sampleRate; }

    void read(float* left, float* right, int64_t start, int32_t frames) override
    {
        const bool mono = reader->numChannels == 1;
        float* channels[] = {left, right};
        if (!reader->read(channels, mono ? 1 : 2, start, frames))
        {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            return;
        }
        if (mono)
            std::copy(left, left + frames, right);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};
} // namespace

std::unique_ptr<StereoSource> makeToneSource(double frequency, double sampleRate)
{
    return std::make_unique<ToneSource>(frequency, sampleRate);
}

OpenedSource openAudioFile(const std::string& path)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    if (!file.existsAsFile())
        return {nullptr, "no audio file at '" + path + "'"};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {nullptr, "'" + path + "' is not an audio file that can be read"};
    if (reader->numChannels < 1 || !(reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return {nullptr, "'" + path + "' has no usable audio"};
    return {std::make_unique<FileSource>(std::move(reader)), {}};
}
} // namespace tarvo::vst2host
