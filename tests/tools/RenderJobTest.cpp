/*
 * Runs runRenderJob end to end in a fresh temporary folder per test, writing and reading WAV files
 * through JUCE to check the rendered audio, the report on out, progress and errors on errors, and
 * that failures leave no output file. run clears both streams before each job and falls back to
 * the AB fixture, so each test states only what it changes. The last test starts the program named
 * by VST2_RENDER as a child process to check its exit codes.
 */
#include "RenderJob.h"

#include "LoudnessPlot.h"
#include "RenderSources.h"

#include <cmath>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <regex>
#include <sstream>

namespace tarvo::vst2host
{
namespace
{
/** A fresh folder for one test's files, removed afterwards. */
class RenderJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only yields an unused name; creating a directory there makes the folder
        // that TearDown removes with everything in it.
        folder = juce::File::createTempFile("vst2-render-test");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::string path(const char* name) const
    {
        return folder.getChildFile(name).getFullPathName().toStdString();
    }

    int run(RenderOptions options)
    {
        out.str({});
        errors.str({});
        if (options.pluginPath.empty())
            options.pluginPath = FIXTURE_AB;
        // The empty list of default plug-ins means only the path in options is tried.
        return runRenderJob(options, {}, out, errors);
    }

    /** Writes a WAV file whose channels hold constant values. */
    void writeConstantWav(const std::string& file, double rate, std::vector<float> values, int frames) const
    {
        juce::AudioBuffer<float> buffer(static_cast<int>(values.size()), frames);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), values[static_cast<size_t>(c)],
                                              frames);
        auto stream = std::make_unique<juce::FileOutputStream>(juce::File(file));
        ASSERT_TRUE(stream->openedOk());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(values.size()), 32, {}, 0));
        ASSERT_NE(writer, nullptr);
        // The writer owns the stream once it exists, so ownership is given up only after the
        // writer's creation is checked; the writer finishes the file when it is destroyed at the
        // end of this function.
        stream.release();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, frames));
    }

    struct Audio
    {
        double rate = 0.0;
        juce::AudioBuffer<float> buffer;
    };

    static Audio readWav(const std::string& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::FileInputStream(juce::File(file)), true));
        Audio audio;
        // A file JUCE cannot read gives rate 0 and an empty buffer, which the callers' size checks
        // then catch.
        if (reader == nullptr)
            return audio;
        audio.rate = reader->sampleRate;
        audio.buffer.setSize(static_cast<int>(reader->numChannels),
                             static_cast<int>(reader->lengthInSamples));
        reader->read(&audio.buffer, 0, static_cast<int>(reader->lengthInSamples), 0, true, true);
        return audio;
    }

    juce::File folder;
    std::ostringstream out;
    std::ostringstream errors;
};

TEST_F(RenderJob, SwitchesFromAToBOnTheExactFrameAtTheChosenLevel)
{
    RenderOptions options;
    options.outputPath = path("out.wav");
    options.seconds = 1.0;
    options.switchSeconds = 0.5;
    // "level" is found by loose name and "-6" is read as the plug-in shows it, so the output
    // should carry a gain of 10^(-6/20), about 0.501.
    options.settings = {{"level", "-6"}};
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();

    const auto audio = readWav(options.outputPath);
    EXPECT_EQ(audio.rate, 48000.0);
    ASSERT_EQ(audio.buffer.getNumChannels(), 2);
    // One second at the default 48000 Hz gives 48000 frames, and the switch at 0.5 s lands on
    // frame 24000.
    ASSERT_EQ(audio.buffer.getNumSamples(), 48000);

    // The generated signals, as the job made them.
    auto a = makeToneSource(440.0, 48000.0);
    // Tone sources rebuilt with the same frequencies and rate give the job's A and B signals, so
    // the expected samples come straight from them.
    auto b = makeToneSource(660.0, 48000.0);
    std::vector<float> aLeft(48000), aRight(48000), bLeft(48000), bRight(48000);
    a->read(aLeft.data(), aRight.data(), 0, 48000);
    b->read(bLeft.data(), bRight.data(), 0, 48000);

    const float gain = std::pow(10.0f, -6.0f * 0.05f);
    // Frames up to 23999 on the left channel must be A, and from 24000 on the right channel must
    // be B, each within 1e-6 after the gain.
    for (int i : {0, 1000, 23999})
        EXPECT_NEAR(audio.buffer.getSample(0, i), aLeft[static_cast<size_t>(i)] * gain, 1e-6f) << i;
    for (int i : {24000, 30000, 47999})
        EXPECT_NEAR(audio.buffer.getSample(1, i), bRight[static_cast<size_t>(i)] * gain, 1e-6f) << i;
    EXPECT_NE(out.str().find("Rendered 1 s at 48000 Hz"), std::string::npos) << out.str();
    EXPECT_EQ(errors.str(), "");
}

TEST_F(RenderJob, ReportsIdentityParametersAndTheMeasuredRamp)
{
    RenderOptions options;
    options.outputPath = path("out.wav");
    options.seconds = 11.0; // long enough to show progress
    options.switchSeconds = 0.5;
    options.settings = {{"level", "-6"}};
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();

    const auto report = out.str();
    EXPECT_NE(report.find("Plug-in: "), std::string::npos) << report;
    EXPECT_NE(report.find(" in / "), std::string::npos) << report;
    EXPECT_NE(report.find("Parameters:\n#0 "), std::string::npos) << report;
    // The fixture switches at once: its ramp is the single sample of the switch.
    EXPECT_NE(report.find("Measured A/B ramp: 1 samples"), std::string::npos) << report;
    // Progress goes to the errors stream and must reach 100%.
    EXPECT_NE(errors.str().find("100%"), std::string::npos) << errors.str();
}

TEST_F(RenderJob, FilesSetTheRateAndLengthAndMonoFeedsBothChannels)
{
    // A is mono 0.5 for 1000 frames and B stereo 0.25 / -0.25 for 3000 frames, both at 44100 Hz,
    // with no seconds given.
    writeConstantWav(path("a.wav"), 44100.0, {0.5f}, 1000);
    writeConstantWav(path("b.wav"), 44100.0, {0.25f, -0.25f}, 3000);
    RenderOptions options;
    options.inputA = path("a.wav");
    options.inputB = path("b.wav");
    options.outputPath = path("out.wav");
    // 2000 / 44100 s puts the switch on frame 2000.
    options.switchSeconds = 2000.0 / 44100.0;
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();

    const auto audio = readWav(options.outputPath);
    EXPECT_EQ(audio.rate, 44100.0);
    ASSERT_EQ(audio.buffer.getNumSamples(), 3000); // the longer input
    // Frame 999 is A's last; its one channel appears on both output channels at unchanged level.
    EXPECT_FLOAT_EQ(audio.buffer.getSample(0, 999), 0.5f);
    EXPECT_FLOAT_EQ(audio.buffer.getSample(1, 999), 0.5f);
    EXPECT_FLOAT_EQ(audio.buffer.getSample(0, 1000), 0.0f); // A has ended
    EXPECT_FLOAT_EQ(audio.buffer.getSample(0, 2000), 0.25f);
    EXPECT_FLOAT_EQ(audio.buffer.getSample(1, 2999), -0.25f);
}

TEST_F(RenderJob, ReplacesAnExistingOutputInsteadOfAppending)
{
    RenderOptions options;
    options.outputPath = path("out.wav");
    options.seconds = 0.5;
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();
    options.seconds = 0.25;
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();
    // 0.25 s at 48000 Hz is 12000 frames; a file appended to or only partly overwritten would hold
    // more.
    EXPECT_EQ(readWav(options.outputPath).buffer.getNumSamples(), 12000);
}

TEST_F(RenderJob, FailuresSayWhyAndWriteNothing)
{
    // empty.wav has no frames, text.wav holds text under a .wav name, and b48.wav has 100 frames,
    // about 2 ms at 48000 Hz.
    writeConstantWav(path("a44.wav"), 44100.0, {0.5f}, 100);
    writeConstantWav(path("b48.wav"), 48000.0, {0.5f}, 100);
    writeConstantWav(path("empty.wav"), 48000.0, {0.5f}, 0);
    juce::File(path("text.wav")).replaceWithText("not audio");

    struct Case
    {
        const char* name;
        std::function<void(RenderOptions&)> change;
        const char* expectedError;
    };
    // Each case changes one thing from a working 0.1 s render and names a phrase its error must
    // contain.
    const Case cases[] = {
        {"missing plug-in", [](auto& o) { o.pluginPath = "/nonexistent/x.so"; }, "no plug-in file"},
        {"broken plug-in", [](auto& o) { o.pluginPath = FIXTURE_BAD_MAGIC; }, "not a VST 2 effect"},
        {"unknown parameter",
         [](auto& o) {
             o.settings = {{"gain", "1"}};
         },
         "no parameter 'gain'"},
        {"impossible value",
         [](auto& o) {
             o.settings = {{"level", "loud"}};
         },
         "is not a value"},
        {"missing input", [&](auto& o) { o.inputA = path("none.wav"), o.inputB = path("b48.wav"); },
         "no audio file"},
        {"not audio", [&](auto& o) { o.inputA = path("text.wav"), o.inputB = path("b48.wav"); },
         "not an audio file"},
        {"rates differ", [&](auto& o) { o.inputA = path("a44.wav"), o.inputB = path("b48.wav"); },
         "different sample rates"},
        {"empty inputs", [&](auto& o) { o.inputA = o.inputB = path("empty.wav"); }, "nothing to render"},
        {"switch after the end",
         [&](auto& o) { o.inputA = o.inputB = path("b48.wav"), o.switchSeconds = 1.0; }, "after the end"},
        {"output is a folder", [&](auto& o) { o.outputPath = folder.getFullPathName().toStdString(); },
         "is a folder"},
        {"plot is a folder", [&](auto& o) { o.plotPath = folder.getFullPathName().toStdString(); },
         "is a folder"},
        {"plot in a missing folder", [&](auto& o) { o.plotPath = path("missing/plot.png"); },
         "there is no folder"},
    };
    for (const auto& c : cases)
    {
        // The output of an earlier case is deleted first, so the check below sees only what this
        // case writes.
        juce::File(path("out.wav")).deleteFile();
        RenderOptions options;
        options.outputPath = path("out.wav");
        options.seconds = 0.1;
        c.change(options);
        // When both inputs name the same file, seconds is dropped and the length comes from that
        // file: 100 frames for b48.wav, which puts a 1 s switch after the end, and none for
        // empty.wav.
        if (options.inputA == options.inputB && !options.inputA.empty())
            options.seconds.reset();
        EXPECT_EQ(run(options), RenderExit::failed) << c.name;
        EXPECT_NE(errors.str().find(c.expectedError), std::string::npos) << c.name << ": " << errors.str();
        // Failing must also leave no output file behind.
        EXPECT_FALSE(juce::File(path("out.wav")).exists()) << c.name;
    }
}

TEST_F(RenderJob, ReportsTheLoudnessOfABAndTheOutputAndDrawsItsPlot)
{
    RenderOptions options;
    options.outputPath = path("out.wav");
    options.plotPath = path("out.png");
    options.seconds = 4.0;
    options.switchSeconds = 2.0;
    options.settings = {{"level", "-6"}};
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();

    const auto report = out.str();
    // Searching only after the "Rendered 4 s" line makes sure the loudness lines follow it.
    const auto rendered = report.find("Rendered 4 s");
    ASSERT_NE(rendered, std::string::npos) << report;
    // One line per signal after the render's line, each with its two values.
    const std::regex lines("\nA: I (-?[0-9]+\\.[0-9]|-inf) LUFS, TP (-?[0-9]+\\.[0-9]|-inf) dBTP\n"
                           "B: I (-?[0-9]+\\.[0-9]|-inf) LUFS, TP (-?[0-9]+\\.[0-9]|-inf) dBTP\n"
                           "Output: I (-?[0-9]+\\.[0-9]|-inf) LUFS, TP (-?[0-9]+\\.[0-9]|-inf) dBTP\n");
    // The regex needs the three lines in the order A, B, Output, each giving integrated loudness
    // and true peak with one decimal or as -inf.
    EXPECT_TRUE(std::regex_search(report.substr(rendered), lines)) << report;
    EXPECT_NE(report.find("Loudness plot written to " + options.plotPath), std::string::npos) << report;

    // The plot file must decode as an image of the plot's fixed size.
    const auto image = juce::ImageFileFormat::loadFrom(juce::File(options.plotPath));
    EXPECT_EQ(image.getWidth(), renderloudness::plotWidth);
    EXPECT_EQ(image.getHeight(), renderloudness::plotHeight);
}

TEST_F(RenderJob, UsesTheFirstDefaultPlugInThatExists)
{
    RenderOptions options;
    options.outputPath = path("out.wav");
    options.seconds = 0.1;
    // The first default is a missing file, so the job must pass over it to the AB fixture and name
    // that fixture in its report.
    EXPECT_EQ(runRenderJob(options, {path("missing.so"), FIXTURE_AB}, out, errors), RenderExit::success)
        << errors.str();
    EXPECT_NE(out.str().find(FIXTURE_AB), std::string::npos);
    // With no plug-in path given and no default that exists, the job ends with a usage exit rather
    // than a failure.
    EXPECT_EQ(runRenderJob(options, {path("missing.so")}, out, errors), RenderExit::usage);
}

TEST_F(RenderJob, ListsParameters)
{
    RenderOptions options;
    options.listParameters = true;
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();
    // The listing is the whole of out: one line per parameter with its index, name and displayed
    // value.
    EXPECT_EQ(out.str(), "#0 A / B = A\n#1 Level = 0.0 dB\n");
}

TEST_F(RenderJob, ReportsInterfaceBreachesAsWarnings)
{
    RenderOptions options;
    options.pluginPath = FIXTURE_OVERLONG_TEXT;
    options.outputPath = path("out.wav");
    options.seconds = 0.1;
    options.settings = {{"level", "-6"}}; // finding it reads the over-long names
    ASSERT_EQ(run(options), RenderExit::success) << errors.str();
    // The breach is reported as a warning on errors while the job still succeeds.
    EXPECT_NE(errors.str().find("warning: the plug-in broke the interface"), std::string::npos)
        << errors.str();
}

TEST(Vst2RenderProgram, ExitCodesForUsageAndSuccess)
{
    const auto output = juce::File::createTempFile(".wav");
    juce::ChildProcess bad;
    ASSERT_TRUE(
        bad.start(juce::StringArray{VST2_RENDER, "--seconds", "abc", "--output", output.getFullPathName()}));
    // The output is read before waiting, so the child cannot stall on a full pipe.
    const auto badText = bad.readAllProcessOutput();
    ASSERT_TRUE(bad.waitForProcessToFinish(10000));
    // A non-numeric --seconds makes the program print its usage text and exit with 2.
    EXPECT_EQ(bad.getExitCode(), 2u);
    EXPECT_TRUE(badText.contains("Usage: vst2-render")) << badText;

    juce::ChildProcess good;
    ASSERT_TRUE(good.start(juce::StringArray{VST2_RENDER, "--plugin", FIXTURE_AB, "--seconds", "0.2",
                                             "--switch", "0.1", "--output", output.getFullPathName()}));
    const auto goodText = good.readAllProcessOutput();
    ASSERT_TRUE(good.waitForProcessToFinish(10000));
    EXPECT_EQ(good.getExitCode(), 0u) << goodText;
    // 0.2 s at 48000 Hz is 9600 frames of two channels at 4 bytes a sample, 76800 bytes; the file
    // must be larger, since its header comes on top of the samples.
    EXPECT_GT(output.getSize(), 9600 * 2 * 4);
    output.deleteFile();
}
} // namespace
} // namespace tarvo::vst2host
