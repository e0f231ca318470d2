// What the renderers report of a render's loudness and how they plot it:
// the report's values for a signal whose loudness follows from BS.1770's
// formula, its format, the trim the output shows, and the plot's picture.

#include "RenderLoudness.h"

#include "LoudnessPlot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <regex>
#include <sstream>

namespace tarvo::renderloudness
{
namespace
{
/** A stereo 1 kHz sine with the given peak in dBFS on each channel. */
std::vector<float> sine(double sampleRate, double seconds, double peakDecibels)
{
    const auto frames = static_cast<size_t>(std::llround(sampleRate * seconds));
    const double amplitude = std::pow(10.0, peakDecibels / 20.0);
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 *
                                                             static_cast<double>(i) / sampleRate));
    return samples;
}

std::vector<float> scaled(std::vector<float> samples, float gain)
{
    for (auto& sample : samples)
        sample *= gain;
    return samples;
}

/** Feeds A, B and the output in blocks of 512 frames, as a renderer does. */
void feed(RenderLoudness& loudness, const std::vector<float>& a, const std::vector<float>* b,
          const std::vector<float>& output, bool playsB, float levelDecibels)
{
    for (size_t start = 0; start < a.size(); start += 512)
    {
        const auto frames = static_cast<int>(std::min<size_t>(512, a.size() - start));
        const float* inputs[] = {a.data() + start, a.data() + start, b ? b->data() + start : nullptr,
                                 b ? b->data() + start : nullptr};
        loudness.addInputs(inputs, 4, frames);
        const float* outputs[] = {output.data() + start, output.data() + start};
        loudness.addOutput(outputs, 2, frames, playsB, levelDecibels);
    }
}

struct ReportLine
{
    std::string integrated, truePeak;
};

/** The report's line for one of "A", "B", "Output"; empty texts when it is missing or malformed. */
ReportLine reportLine(const std::string& report, const std::string& name)
{
    const std::regex line("(^|\n)" + name +
                          ": I (-?[0-9]+\\.[0-9]|-inf) LUFS, TP (-?[0-9]+\\.[0-9]|-inf) dBTP\n");
    std::smatch match;
    if (!std::regex_search(report, match, line))
        return {};
    return {match[2], match[3]};
}

std::string reportOf(const RenderLoudness& loudness)
{
    std::ostringstream out;
    loudness.report(out);
    return out.str();
}

TEST(RenderLoudnessReport, NamesEachSignalOnItsOwnLineAndHasNoNumberForSilence)
{
    RenderLoudness loudness(48000.0);
    const std::vector<float> silence(48000 * 2, 0.0f);
    feed(loudness, silence, nullptr, silence, false, 0.0f);
    const auto report = reportOf(loudness);
    EXPECT_EQ(report, "A: I -inf LUFS, TP -inf dBTP\n"
                      "B: I -inf LUFS, TP -inf dBTP\n"
                      "Output: I -inf LUFS, TP -inf dBTP\n");
}

// EBU Tech 3341 case 1: a stereo 1 kHz sine at -23 dBFS peak per channel
// reads -23.0 LUFS (mean square -26 dB per channel, +3 dB for two channels,
// +0.69 dB of K-weighting at 1 kHz, -0.691 dB offset); its true peak is its
// peak, -23.0 dBTP.
TEST(RenderLoudnessReport, ReportsTheLoudnessAndTruePeakThatTheFormulaGivesASine)
{
    for (const double rate : {44100.0, 48000.0})
    {
        RenderLoudness loudness(rate);
        const auto a = sine(rate, 10.0, -23.0);
        const auto b = sine(rate, 10.0, -33.0);
        feed(loudness, a, &b, scaled(a, 0.5f), false, -6.0f);
        const auto report = reportOf(loudness);
        SCOPED_TRACE(report);

        const auto lineA = reportLine(report, "A");
        const auto lineB = reportLine(report, "B");
        const auto lineOutput = reportLine(report, "Output");
        ASSERT_FALSE(lineA.integrated.empty() || lineB.integrated.empty() || lineOutput.integrated.empty());
        EXPECT_NEAR(std::stod(lineA.integrated), -23.0, 0.1) << rate;
        EXPECT_NEAR(std::stod(lineA.truePeak), -23.0, 0.1) << rate;
        EXPECT_NEAR(std::stod(lineB.integrated), -33.0, 0.1) << rate;
        EXPECT_NEAR(std::stod(lineOutput.integrated), -23.0 + 20.0 * std::log10(0.5), 0.1) << rate;
    }
}

TEST(RenderLoudnessPoints, OnePointPerStepWithTheTrimTheOutputShows)
{
    // B plays at -6 dB and the output is 10 dB louder than that: a trim of +10 dB.
    const double rate = 48000.0;
    const auto a = sine(rate, 6.0, -20.0);
    const auto b = sine(rate, 6.0, -30.0);
    RenderLoudness loudness(rate);
    feed(loudness, a, &b, scaled(b, std::pow(10.0f, 4.0f / 20.0f)), true, -6.0f);

    const auto points = loudness.points();
    ASSERT_EQ(points.size(), 60u);
    EXPECT_NEAR(points.front().seconds, 0.1, 1e-9);
    EXPECT_NEAR(points.back().seconds, 6.0, 1e-9);
    EXPECT_FALSE(std::isfinite(points.front().a)) << "no full 3 s window yet";
    const auto& last = points.back();
    EXPECT_NEAR(last.a, -20.0, 0.1);
    EXPECT_NEAR(last.b, -30.0, 0.1);
    EXPECT_NEAR(last.output, -26.0, 0.1);
    EXPECT_NEAR(last.trimSeen, 10.0, 0.1);
}

TEST(RenderLoudnessPoints, NothingBeforeTheFirstStepAndASilentPlayingSourceGivesNoTrim)
{
    const double rate = 44100.0;
    RenderLoudness loudness(rate);
    const std::vector<float> tooShort(4409, 0.0f); // a frame short of 100 ms
    feed(loudness, tooShort, nullptr, tooShort, false, 0.0f);
    EXPECT_TRUE(loudness.points().empty());

    // A sounds, B is silent and plays: the output is silent too.
    const auto a = sine(rate, 4.0, -20.0);
    const std::vector<float> silence(a.size(), 0.0f);
    feed(loudness, a, &silence, silence, true, 0.0f);
    const auto points = loudness.points();
    ASSERT_EQ(points.size(), 40u) << "4.1 s less a frame";
    EXPECT_NEAR(points.back().a, -20.0, 0.1);
    for (const auto& point : points)
        EXPECT_FALSE(std::isfinite(point.trimSeen)) << point.seconds;
}

/** Pixels inside the plot area that differ from the background. */
int drawnPixels(const juce::Image& image)
{
    int drawn = 0;
    const auto area = plotArea().reduced(2); // inside the frame
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            drawn += image.getPixelAt(x, y).getARGB() != plotBackground().getARGB() ? 1 : 0;
    return drawn;
}

std::vector<LoudnessPoint> rampingPoints(int count)
{
    std::vector<LoudnessPoint> points;
    for (int i = 0; i < count; ++i)
    {
        LoudnessPoint point;
        point.seconds = 0.1 * (i + 1);
        point.a = i < 30 ? LoudnessPoint{}.a : -23.0f + 0.05f * static_cast<float>(i % 40);
        point.b = -30.0f;
        point.output = i < 50 ? point.a : point.b + 7.0f;
        point.trimSeen = i < 50 ? 0.0f : 7.0f;
        points.push_back(point);
    }
    return points;
}

TEST(LoudnessPlot, WritesAPngOfItsSizeWithTheCurvesInThePlotArea)
{
    const auto folder = juce::File::createTempFile("loudness-plot");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("plot.png");
    const auto points = rampingPoints(120);

    ASSERT_EQ(writeLoudnessPlot(points, "out.wav", file.getFullPathName().toStdString()), "");
    juce::FileInputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.canUnderstand(stream)) << "a PNG file";
    stream.setPosition(0);
    const auto image = png.decodeImage(stream);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), plotWidth);
    EXPECT_EQ(image.getHeight(), plotHeight);

    // The curves add pixels to the empty plot's grid and legend.
    const auto empty = drawnPixels(drawLoudnessPlot({}, "out.wav"));
    EXPECT_GT(drawnPixels(image), empty + 500);
    EXPECT_EQ(drawnPixels(drawLoudnessPlot(points, "out.wav")), drawnPixels(image))
        << "the file holds the drawing";
    folder.deleteRecursively();
}

TEST(LoudnessPlot, RefusesAFolderAsItsFile)
{
    const auto folder = juce::File::createTempFile("loudness-plot");
    ASSERT_TRUE(folder.createDirectory());
    EXPECT_NE(writeLoudnessPlot({}, "", folder.getFullPathName().toStdString()), "");
    EXPECT_NE(writeLoudnessPlot(
                  {}, "", folder.getChildFile("no/such/folder/plot.png").getFullPathName().toStdString()),
              "");
    folder.deleteRecursively();
}
} // namespace
} // namespace tarvo::renderloudness
