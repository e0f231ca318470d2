// The loudness that vst2-render reports for signals of known loudness rendered
// through the built Cambrel.so, by its real entry point, at the common rates.

#include <cmath>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <regex>

namespace
{
/** Writes a stereo buffer as a 32-bit WAV file. */
void writeStereo(const juce::File& file, double rate, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

/** Writes a stereo 1 kHz sine with the given peak in dBFS on each channel. */
void writeSine(const juce::File& file, double rate, double seconds, double peakDecibels)
{
    const auto frames = static_cast<int>(std::lround(rate * seconds));
    juce::AudioBuffer<float> buffer(2, frames);
    const double amplitude = std::pow(10.0, peakDecibels / 20.0);
    for (int i = 0; i < frames; ++i)
    {
        const auto sample = static_cast<float>(
            amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        buffer.setSample(0, i, sample);
        buffer.setSample(1, i, sample);
    }
    writeStereo(file, rate, buffer);
}

/** Writes a stereo noise, moved `delay` frames later at `gain`, from a fixed seed; the same seed, the same
 * noise. */
void writeMovedNoise(const juce::File& file, double rate, double seconds, int delay, float gain,
                     int64_t seed = 42)
{
    const auto frames = static_cast<int>(std::lround(rate * seconds));
    juce::AudioBuffer<float> buffer(2, frames);
    buffer.clear();
    juce::Random random(seed);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto sample = 0.2f * (2.0f * random.nextFloat() - 1.0f);
            if (i + delay >= 0 && i + delay < frames)
                buffer.setSample(c, i + delay, gain * sample);
        }
    writeStereo(file, rate, buffer);
}

/** Runs vst2-render on Cambrel.so; its whole output, and whether it ended with success. */
std::pair<std::string, bool> render(juce::StringArray arguments)
{
    arguments.insert(0, CAMBREL_PLUGIN_PATH);
    arguments.insert(0, "--plugin");
    arguments.insert(0, VST2_RENDER);
    juce::ChildProcess process;
    if (!process.start(arguments))
        return {"vst2-render did not start", false};
    const auto text = process.readAllProcessOutput().toStdString();
    const bool finished = process.waitForProcessToFinish(60000);
    return {text, finished && process.getExitCode() == 0};
}

/** The integrated loudness that the report gives a signal ("A", "B", "Output"); NaN when it gives none. */
double integrated(const std::string& report, const std::string& name)
{
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("(^|\n)" + name + ": I (-?[0-9]+\\.[0-9]) LUFS, TP ")))
        return std::nan("");
    return std::stod(match[2]);
}

class CambrelRenderLoudness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("cambrel-loudness");
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path(const char* name) const { return folder.getChildFile(name).getFullPathName(); }

    juce::File folder;
};

// EBU Tech 3341 case 1 and its -33 dBFS sibling: a stereo 1 kHz sine at
// P dBFS peak per channel reads P LUFS by BS.1770's formula (mean square P - 3
// dB per channel, +3 dB for the pair, +0.69 dB of K-weighting at 1 kHz,
// -0.691 dB offset). With "ab" on A at 0 dB the output is A.
TEST_F(CambrelRenderLoudness, ReportsTheOutputOfAnEbuSineAtItsLoudnessAtEveryCommonRate)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const double peak : {-23.0, -33.0})
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, " + juce::String(peak) + " dBFS");
            writeSine(juce::File(path("a.wav")), rate, 5.0, peak);
            writeSine(juce::File(path("b.wav")), rate, 5.0, peak - 10.0);
            const auto [report, ok] = render({"--a", path("a.wav"), "--b", path("b.wav"), "--set", "ab=0",
                                              "--set", "level=0", "--output", path("out.wav")});
            ASSERT_TRUE(ok) << report;
            EXPECT_NEAR(integrated(report, "Output"), peak, 0.1) << report;
            EXPECT_NEAR(integrated(report, "A"), peak, 0.1) << report;
            EXPECT_NEAR(integrated(report, "B"), peak - 10.0, 0.1) << report;
        }
}

TEST_F(CambrelRenderLoudness, SetsMatchOnFromTheCommandLineAndLeavesAPlayingAAsItIs)
{
    writeSine(juce::File(path("a.wav")), 48000.0, 4.0, -23.0);
    writeSine(juce::File(path("b.wav")), 48000.0, 4.0, -30.0);
    const auto [report, ok] = render({"--a", path("a.wav"), "--b", path("b.wav"), "--set", "match=1",
                                      "--output", path("out.wav"), "--plot", path("out.png")});
    ASSERT_TRUE(ok) << report;
    // The display is the plug-in's text for "on", or its number.
    EXPECT_TRUE(std::regex_search(report, std::regex("\n#2 Match = (1\\.0|On) *\r?\n"))) << report;
    EXPECT_NEAR(integrated(report, "Output"), -23.0, 0.1) << "the trim is B's alone\n" << report;
    EXPECT_TRUE(juce::File(path("out.png")).existsAsFile());
}
TEST_F(CambrelRenderLoudness, ReportsTheOffsetOfBAndWithDeltaTheNullDepthOfTheOutput)
{
    writeMovedNoise(juce::File(path("a.wav")), 48000.0, 6.0, 0, 1.0f);
    writeMovedNoise(juce::File(path("b.wav")), 48000.0, 6.0, 317, 0.5f);
    const auto [report, ok] = render({"--a", path("a.wav"), "--b", path("b.wav"), "--set", "align=1", "--set",
                                      "delta=1", "--output", path("out.wav")});
    ASSERT_TRUE(ok) << report;
    // Lines end as the platform ends them.
    EXPECT_TRUE(std::regex_search(report, std::regex("\nOffset: B \\+317 samples \\(\\+6\\.60 ms\\)\r?\n")))
        << report;
    std::smatch null;
    ASSERT_TRUE(std::regex_search(report, null, std::regex("\nNull: (-[0-9]+\\.[0-9]) dB\r?\n"))) << report;
    EXPECT_LT(std::stod(null[1]), -60.0) << report;

    // Without the difference the report has no null; two unrelated noises have no offset.
    writeMovedNoise(juce::File(path("b.wav")), 48000.0, 6.0, 317, 0.5f, 7);
    const auto [plain, plainOk] =
        render({"--a", path("a.wav"), "--b", path("b.wav"), "--set", "align=1", "--output", path("out.wav")});
    ASSERT_TRUE(plainOk) << plain;
    EXPECT_TRUE(std::regex_search(plain, std::regex("\nOffset: none found\r?\n"))) << plain;
    EXPECT_EQ(plain.find("Null:"), std::string::npos) << plain;
}
} // namespace
