// The LV2 plug-in gives the VST 2 plug-in's samples: the same A and B files
// and settings rendered by lv2-render (our lilv host, parameters as patch
// messages) and by vst2-render (our VST 2 host) must be equal sample for
// sample. Both run the one processor with the same float gains, so no
// rounding tolerance is allowed.

#include "support/ChildProgram.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
using tarvo::test::runProgram;

// One second at 48 kHz. Every input is written at this length, and both rendered outputs must
// match it.
constexpr double sampleRate = 48000.0;
constexpr int numFrames = 48000;

// One folder under the test home holds the inputs and every render. It is created only if it is
// missing.
juce::File workFolder()
{
    auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("lv2-render");
    folder.createDirectory();
    return folder;
}

/** A stereo 32-bit float WAV file made from a function of channel and frame. */
juce::File writeSignal(const juce::String& name, const std::function<float(int, int)>& sample)
{
    // The whole signal is built in memory first by calling sample(channel, frame) for each frame
    // of both channels.
    juce::AudioBuffer<float> buffer(2, numFrames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample(channel, i, sample(channel, i));

    const auto file = workFolder().getChildFile(name);
    // FileOutputStream writes at the end of an existing file, so a file left from an earlier run
    // is deleted first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, 2, 32, {}, 0));
    EXPECT_NE(writer, nullptr);
    // If no writer is made, the unique_ptr still owns the stream and frees it. The path is still
    // returned, so the later read fails instead of crashing.
    if (writer == nullptr)
        return file;
    // From here the writer owns and deletes the stream; keeping the unique_ptr as owner as well
    // would delete it twice.
    stream.release();
    // The writer is destroyed when the function returns, which completes the file before anyone
    // reads it.
    writer->writeFromAudioSampleBuffer(buffer, 0, numFrames);
    return file;
}

juce::AudioBuffer<float> readSignal(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // A missing or unreadable file gives an empty buffer with no channels, which the channel-count
    // assertions then report.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels),
                                    static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

struct RenderCase
{
    const char* name;
    std::vector<const char*> arguments; // --set, --switch and --block-size as both tools take them
};

// Google Test names each case by its name instead of dumping the struct's bytes.
void PrintTo(const RenderCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Lv2Render : public ::testing::TestWithParam<RenderCase>
{
protected:
    // This runs once before the suite's tests. Lv2RenderLoudness inherits it, so the same files
    // are written again before that suite runs.
    static void SetUpTestSuite()
    {
        // Four different signals, so that any mix-up of channels shows.
        a = writeSignal("a.wav",
                        [](int channel, int i)
                        {
                            // t is the time in seconds: frame 48000 is one second.
                            const auto t = static_cast<float>(i) / static_cast<float>(sampleRate);
                            // Channel 0 is a 441 Hz sine at 0.5. In channel 1, int64_t keeps i * i
                            // from overflowing: at i = 47999 the product is 2,303,904,001, above
                            // the int maximum.
                            return channel == 0
                                       ? 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 441.0f * t)
                                       : 0.25f *
                                             std::sin(0.0013f * static_cast<float>(int64_t{i} * i % 7919));
                        });
        b = writeSignal("b.wav",
                        [](int channel, int i)
                        {
                            // B's channel 0 is a ramp that repeats every 97 frames, from -0.3 at
                            // phase 0 up to about 0.294 at phase 96/97. Channel 1 is a cosine of
                            // amplitude 0.3.
                            const auto phase = static_cast<float>(i % 97) / 97.0f;
                            return channel == 0 ? 0.6f * (phase - 0.5f)
                                                : -0.3f * std::cos(0.002f * static_cast<float>(i));
                        });
    }

    static juce::File a, b;
};

juce::File Lv2Render::a;
juce::File Lv2Render::b;

TEST_P(Lv2Render, GivesTheVst2PluginsSamples)
{
    const auto& renderCase = GetParam();
    const auto folder = workFolder();
    const auto lv2Output = folder.getChildFile(juce::String(renderCase.name) + "-lv2.wav");
    const auto vst2Output = folder.getChildFile(juce::String(renderCase.name) + "-vst2.wav");

    // The inputs and the case's settings are identical for both tools. Only the host and the
    // output path differ.
    juce::StringArray common{"--a", a.getFullPathName(), "--b", b.getFullPathName()};
    for (const auto* argument : renderCase.arguments)
        common.add(argument);

    // env sets LV2_PATH for this child alone, so lilv finds only the built bundle.
    juce::StringArray lv2{"env", juce::String("LV2_PATH=") + CAMBREL_LV2_FOLDER, LV2_RENDER_PATH};
    lv2.addArray(common);
    lv2.addArray(juce::StringArray{"--output", lv2Output.getFullPathName()});
    juce::StringArray vst2{VST2_RENDER_PATH, "--plugin", CAMBREL_PLUGIN_PATH};
    vst2.addArray(common);
    vst2.addArray(juce::StringArray{"--output", vst2Output.getFullPathName()});

    const auto lv2Run = runProgram(lv2);
    ASSERT_EQ(lv2Run.exitCode, 0) << lv2Run.output;
    const auto vst2Run = runProgram(vst2);
    ASSERT_EQ(vst2Run.exitCode, 0) << vst2Run.output;

    const auto fromLv2 = readSignal(lv2Output);
    const auto fromVst2 = readSignal(vst2Output);
    ASSERT_EQ(fromLv2.getNumChannels(), 2);
    ASSERT_EQ(fromVst2.getNumChannels(), 2);
    ASSERT_EQ(fromLv2.getNumSamples(), numFrames);
    ASSERT_EQ(fromVst2.getNumSamples(), numFrames);

    // The comparison is exact float inequality. Because && short-circuits, differences only grows
    // on a mismatch. The first three mismatches are described in detail, and the final count
    // covers all of them.
    int differences = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numFrames; ++i)
            if (fromLv2.getSample(channel, i) != fromVst2.getSample(channel, i) && ++differences <= 3)
                ADD_FAILURE() << "channel " << channel << " frame " << i << ": LV2 "
                              << fromLv2.getSample(channel, i) << ", VST 2 "
                              << fromVst2.getSample(channel, i);
    EXPECT_EQ(differences, 0);

    // Not two silent files agreeing, unless silence is what was asked for.
    const auto expectSilence = juce::String(renderCase.name).contains("silent");
    EXPECT_EQ(fromLv2.getMagnitude(0, numFrames) == 0.0f, expectSilence);
}

/** The report's loudness lines ("A: ...", "B: ...", "Output: ..."), in their order. */
juce::String loudnessLines(const juce::String& report)
{
    // Lines with other prefixes are dropped. The kept lines stay in their report order and are
    // joined so two reports compare in one step.
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines(report))
        if (line.startsWith("A: I ") || line.startsWith("B: I ") || line.startsWith("Output: I "))
            lines.add(line);
    return lines.joinIntoString("\n");
}

// Both renderers measure with the same code; with A playing, Match (which
// trims B alone) leaves the output as it is, so both report the same lines.
class Lv2RenderLoudness : public Lv2Render
{
};

TEST_F(Lv2RenderLoudness, ReportsTheSameLoudnessAsVst2RenderWithMatchOnAndDrawsThePlot)
{
    const auto folder = workFolder();
    // An old plot is deleted first, so a leftover image cannot pass the isValid check below.
    const auto plot = folder.getChildFile("match-lv2.png");
    plot.deleteFile();
    const juce::StringArray common{"--a",   a.getFullPathName(), "--b",   b.getFullPathName(),
                                   "--set", "match=1",           "--set", "level=-6"};
    juce::StringArray lv2{"env", juce::String("LV2_PATH=") + CAMBREL_LV2_FOLDER, LV2_RENDER_PATH};
    lv2.addArray(common);
    // Only the LV2 run is asked for a plot. The VST 2 run is used just for its loudness lines.
    lv2.addArray(juce::StringArray{"--output", folder.getChildFile("match-lv2.wav").getFullPathName(),
                                   "--plot", plot.getFullPathName()});
    juce::StringArray vst2{VST2_RENDER_PATH, "--plugin", CAMBREL_PLUGIN_PATH};
    vst2.addArray(common);
    vst2.addArray(juce::StringArray{"--output", folder.getChildFile("match-vst2.wav").getFullPathName()});

    const auto lv2Run = runProgram(lv2);
    ASSERT_EQ(lv2Run.exitCode, 0) << lv2Run.output;
    const auto vst2Run = runProgram(vst2);
    ASSERT_EQ(vst2Run.exitCode, 0) << vst2Run.output;

    const auto lines = loudnessLines(lv2Run.output);
    // Requiring three lines stops two reports that both lack loudness lines from agreeing.
    EXPECT_EQ(juce::StringArray::fromLines(lines).size(), 3) << lv2Run.output;
    EXPECT_EQ(lines, loudnessLines(vst2Run.output));
    const auto picture = juce::ImageFileFormat::loadFrom(plot);
    EXPECT_TRUE(picture.isValid()) << lv2Run.output;
    EXPECT_TRUE(lv2Run.output.contains("Loudness plot written to")) << lv2Run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Lv2Render,
    ::testing::Values(RenderCase{"A_at_0dB", {}},
                      RenderCase{"B_at_minus_6dB", {"--set", "ab=1", "--set", "level=-6"}},
                      RenderCase{"A_at_plus_6dB", {"--set", "level=6"}},
                      RenderCase{"silent_at_minus_100dB", {"--set", "level=-100"}},
                      RenderCase{"switch_to_B_at_0.4s", {"--set", "level=-3", "--switch", "0.4"}},
                      RenderCase{"odd_blocks_of_100",
                                 {"--set", "level=-12", "--switch", "0.25", "--block-size", "100"}}),
    [](const ::testing::TestParamInfo<RenderCase>& param)
    {
        // Google Test names allow only letters, digits and underscores, so "switch_to_B_at_0.4s"
        // becomes "switch_to_B_at_0_4s".
        auto name = juce::String(param.param.name).replace(".", "_");
        return name.toStdString();
    });
} // namespace
