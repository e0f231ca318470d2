// The integrated loudness against a second, independent implementation:
// ffmpeg's ebur128 filter, run as a program on WAV files of the signals.
// Its filter works at 48 kHz only (ffmpeg resamples other rates before it).

#include "LoudnessSignals.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

// The WAV files are written at this rate, so ffmpeg's filter gets them without resampling.
constexpr double rate = 48000.0;

// Returns a default File when no writer can be made, and the caller's existsAsFile assertion then
// fails.
juce::File writeWav(const juce::File& folder, const juce::String& name, const StereoSignal& signal)
{
    // AudioBuffer takes int sizes, hence the narrowing.
    const auto frames = static_cast<int>(signal.frames());
    juce::AudioBuffer<float> buffer(2, frames);
    buffer.copyFrom(0, 0, signal.left.data(), frames);
    buffer.copyFrom(1, 0, signal.right.data(), frames);
    const auto file = folder.getChildFile(name);
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    // Until release() below, the unique_ptr still owns the stream and deletes it on this early
    // return.
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now
    // The writer, and the stream it owns, are destroyed on return, before ffmpeg opens the file.
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return file;
}

/** The "I:" of the summary ffmpeg prints at the end, or NaN. */
double integratedOf(const juce::String& output)
{
    // Taking the text after the last "Integrated loudness:" skips any earlier lines that also
    // carry an "I:".
    const auto summary = output.fromLastOccurrenceOf("Integrated loudness:", false, false);
    const auto value = summary.fromFirstOccurrenceOf("I:", false, false).trimStart();
    // getDoubleValue reads 0 from text without a number, which could pass for a measurement; NaN
    // makes the caller's assertion fail instead.
    if (summary.isEmpty() || value.isEmpty() || !value.containsAnyOf("0123456789"))
        return std::nan("");
    return value.upToFirstOccurrenceOf("LUFS", false, false).trim().getDoubleValue();
}

TEST(AgreesWithFfmpeg, IntegratedLoudnessWithinATenth)
{
    // A failing probe skips the test rather than failing it.
    if (tarvo::test::runProgram({"ffmpeg", "-version"}, 60).exitCode != 0)
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps installs it): not compared with it";

    // The temporary file only supplies a fresh name; a directory is made under it and removed at
    // the end.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    struct Pair
    {
        const char* name;
        StereoSignal a, b;
    };
    // In "gating" A lasts 10+10+60+10+10 = 100 s and B 20+20.1+20 = 60.1 s, so below both are cut
    // to 60.1 s.
    const Pair pairs[] = {
        {"gating",
         toneSegments(rate, {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}),
         toneSegments(rate, {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}})},
        {"material", variedMaterial(rate, 21, 12.0), variedMaterial(rate, 22, 12.0)},
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(pair.name);
        // B as long as A: what is beyond A's end is left out of the files too.
        const auto frames = std::min(pair.a.frames(), pair.b.frames());
        // Copies, so the const pairs stay whole for the next iteration.
        StereoSignal signals[2] = {pair.a, pair.b};
        for (auto& signal : signals)
        {
            signal.left.resize(frames);
            signal.right.resize(frames);
        }
        // Measured once on the cut signals, so ours and ffmpeg see the same frames; end[0] is A
        // and end[1] is B.
        const auto ours = measure(rate, signals[0], signals[1]);
        for (int s = 0; s < 2; ++s)
        {
            SCOPED_TRACE(s == 0 ? "A" : "B");
            const auto file =
                writeWav(folder, juce::String(pair.name) + (s == 0 ? "-a.wav" : "-b.wav"), signals[s]);
            ASSERT_TRUE(file.existsAsFile());
            // "-f null -" throws the audio away: only the filter's log, without the progress lines
            // that -nostats suppresses, is read.
            const auto run = tarvo::test::runProgram({"ffmpeg", "-nostats", "-i", file.getFullPathName(),
                                                      "-af", "ebur128=peak=true", "-f", "null", "-"});
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const double theirs = integratedOf(run.output);
            ASSERT_FALSE(std::isnan(theirs)) << run.output;
            std::printf("ffmpeg %s %s: ours %.3f, ffmpeg %.1f\n", pair.name, s == 0 ? "A" : "B",
                        static_cast<double>(ours.end[s].integrated), theirs);
            EXPECT_NEAR(ours.end[s].integrated, theirs, 0.1);
        }
    }
    folder.deleteRecursively();
}
} // namespace
