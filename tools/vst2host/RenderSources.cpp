/*
 * Supplies the A and B signals a render reads, either as endless sine tones or as audio files,
 * both behind the StereoSource interface; prepareRenderInputs chooses between them by whether
 * inputA is set. It then fixes the render's sample rate, taking it from the options for tones or
 * from the files, which must agree. It also fixes the render's length in frames. Tones report rate
 * 0 and length -1, so only files bring a rate and a length of their own. Every error comes back as
 * text, and an empty string means success.
 */
#include "RenderSources.h"

#include "RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <juce_audio_formats/juce_audio_formats.h>

namespace tarvo::vst2host
{
namespace
{
// The test tone frequencies in hertz for A and B, used when no input file is named.
constexpr double toneFrequencyA = 440.0;
constexpr double toneFrequencyB = 660.0;
// Render length for generated tones when options.seconds is unset; the tones are endless, so the
// length has to come from here.
constexpr double defaultSeconds = 4.0;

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
        // Phase advance per frame: at 440 Hz and 48000 Hz it is 2π·440/48000, about 0.0576
        // radians.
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
        // A mono file is read into left only and then copied to right. A file with more channels
        // gives just its first two, because only two destination pointers are passed.
        const bool mono = reader->numChannels == 1;
        float* channels[] = {left, right};
        // On a failed read the block is silenced rather than left holding whatever the buffers
        // held before.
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
    // Relative paths resolve against the current working directory.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    if (!file.existsAsFile())
        return {nullptr, "no audio file at '" + path + "'"};

    juce::AudioFormatManager formats;
    // Registers JUCE's built-in readers; createReaderFor returns null for anything they cannot
    // parse.
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {nullptr, "'" + path + "' is not an audio file that can be read"};
    // Rejects files with no channels, a rate that is not positive, or a negative length. The
    // negated comparison also rejects a NaN rate.
    if (reader->numChannels < 1 || !(reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return {nullptr, "'" + path + "' has no usable audio"};
    return {std::make_unique<FileSource>(std::move(reader)), {}};
}

std::string prepareRenderInputs(const RenderOptions& options, RenderInputs& inputs)
{
    if (options.inputA.empty())
    {
        inputs.sampleRate = options.sampleRate;
        inputs.a = makeToneSource(toneFrequencyA, inputs.sampleRate);
        inputs.b = makeToneSource(toneFrequencyB, inputs.sampleRate);
    }
    else
    {
        auto a = openAudioFile(options.inputA);
        if (a.source == nullptr)
            return a.error;
        auto b = openAudioFile(options.inputB);
        if (b.source == nullptr)
            return b.error;
        // Files play at their own rate with no resampling, so A and B must match exactly.
        if (a.source->sampleRate() != b.source->sampleRate())
            return "A and B have different sample rates (" + std::to_string(a.source->sampleRate()) +
                   " and " + std::to_string(b.source->sampleRate()) + " Hz)";
        inputs.sampleRate = a.source->sampleRate();
        if (inputs.sampleRate < 8000.0 || inputs.sampleRate > 768000.0)
            return "the inputs' sample rate of " + std::to_string(inputs.sampleRate) + " Hz is not supported";
        inputs.a = std::move(a.source);
        inputs.b = std::move(b.source);
    }

    // An explicit seconds value wins, rounded to frames (2.5 s at 44100 Hz gives 110250).
    // Otherwise tones get 4 s, and files get the length of the longer one; the shorter file then
    // reads as silence past its end.
    if (options.seconds)
        inputs.frames = std::llround(*options.seconds * inputs.sampleRate);
    else if (options.inputA.empty())
        inputs.frames = std::llround(defaultSeconds * inputs.sampleRate);
    else
        inputs.frames = std::max(inputs.a->lengthInFrames(), inputs.b->lengthInFrames());
    // Catches empty files and a zero or negative seconds value.
    if (inputs.frames <= 0)
        return "there is nothing to render: the inputs are empty";
    return {};
}
} // namespace tarvo::vst2host
