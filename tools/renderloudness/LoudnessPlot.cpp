/*
 * Draws a render's loudness curves into a 960×540 RGB image and writes it as a PNG file.
 * drawLoudnessPlot first scans the points to pick the time, loudness and trim ranges. It then
 * draws the grid and tick labels, the axis names and title, the four curves clipped to plotArea,
 * and a legend. Axis maps values to pixels, and drawSeries turns one field of every point into a
 * path that breaks at non-finite values. writeLoudnessPlot checks the path with plotPathProblem,
 * replaces any existing file, and returns an error text, or empty text on success.
 */
#include "LoudnessPlot.h"

#include "TarvoFontData.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tarvo::renderloudness
{
namespace
{
// The library's palette for the frame, and one clear colour per curve.
const juce::Colour background(0xff020202);
const juce::Colour grid(0xff393d3f);
const juce::Colour frameText(0xfff4f4f9);
const juce::Colour colourA(0xffe8a33d);
const juce::Colour colourB(0xff4fb3d9);
const juce::Colour colourOutput(0xfffdfdff);
const juce::Colour colourTrim(0xff7bc96f);

juce::Font font(float height)
{
    // The typeface is built once, on the first call, from the embedded font data and shared by
    // every later call.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(
        tarvo_font_data::BarlowRegular_ttf, static_cast<size_t>(tarvo_font_data::BarlowRegular_ttfSize));
    return juce::Font(typeface).withHeight(height);
}

/** The first step from a 1-2-5 series that makes at most maxTicks ticks over the span. */
double niceStep(double span, int maxTicks)
{
    // Tries 0.01, 0.02, 0.05, 0.1 and so on. For a 30 s span with 12 ticks: 1 gives 30 ticks and 2
    // gives 15, but 5 gives 6, so the step is 5. The span has to be finite for the loop to end.
    for (double decade = 0.01;; decade *= 10.0)
        for (const double multiple : {1.0, 2.0, 5.0})
            if (span / (decade * multiple) <= maxTicks)
                return decade * multiple;
}

juce::String tickText(double value, double step)
{
    // The decimal places follow the step: 0.05 gives 2, 0.5 gives 1, and 5 gives 0.
    const int decimals = step < 0.1 ? 2 : step < 1.0 ? 1 : 0;
    // Adding steps repeatedly can leave tiny leftovers such as -1e-17 near zero; these are forced
    // to 0 so no "-0" label appears.
    if (std::abs(value) < step * 1e-6)
        value = 0.0;
    return juce::String(value, decimals);
}

/** Maps a value range onto a pixel range. */
struct Axis
{
    double low, high;
    float from, to; // pixels for low and high

    float operator()(double value) const
    {
        // The y axes pass the bottom pixel as `from` and the top as `to`, so larger values go up.
        // Every caller keeps high above low: at least 0.1 s, 6 LU or 6 dB apart.
        return from + static_cast<float>((value - low) / (high - low)) * (to - from);
    }
};

void drawSeries(juce::Graphics& g, const std::vector<LoudnessPoint>& points, const Axis& x, const Axis& y,
                const std::function<float(const LoudnessPoint&)>& value, juce::Colour colour, bool dashed)
{
    juce::Path path;
    bool drawing = false;
    for (const auto& point : points)
    {
        const float v = value(point);
        // A missing value ends the current subpath, so the next finite point starts a new one and
        // the curve shows a gap.
        if (!std::isfinite(v))
        {
            drawing = false;
            continue;
        }
        // Values outside the axis are clamped, so they run along the frame edge instead of leaving
        // it. min/max keep the bounds right whichever way the axis runs.
        const auto clamped =
            juce::jlimit(std::min(y.low, y.high), std::max(y.low, y.high), static_cast<double>(v));
        const juce::Point<float> at(x(point.seconds), y(clamped));
        if (drawing)
            path.lineTo(at);
        else
            path.startNewSubPath(at);
        drawing = true;
    }
    g.setColour(colour);
    if (!dashed)
    {
        g.strokePath(path, juce::PathStrokeType(1.8f));
        return;
    }
    juce::Path dashes;
    const float pattern[] = {6.0f, 4.0f};
    // 6 px on and 4 px off. The dashed stroke comes back as an outline to fill, not to stroke.
    juce::PathStrokeType(1.5f).createDashedStroke(dashes, path, pattern, 2);
    g.fillPath(dashes);
}

void drawVerticalText(juce::Graphics& g, const juce::String& text, float centreX, float centreY, float width)
{
    juce::Graphics::ScopedSaveState saved(g);
    // Rotates -90° about the centre point, so the text reads from bottom to top. The rectangle is
    // laid out as horizontal text centred on that point, with `width` as its length along the
    // axis.
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centreX, centreY));
    g.drawText(text, juce::Rectangle<float>(centreX - width / 2, centreY - 10, width, 20),
               juce::Justification::centred, false);
}
} // namespace

juce::Rectangle<int> plotArea()
{
    // 80 px margins left and right, 50 px above and 60 px below: 960×540 gives the rectangle (80,
    // 50, 800, 430).
    return {80, 50, plotWidth - 160, plotHeight - 110};
}

juce::Colour plotBackground()
{
    return background;
}

juce::Image drawLoudnessPlot(const std::vector<LoudnessPoint>& points, const std::string& title)
{
    juce::Image image(juce::Image::RGB, plotWidth, plotHeight, true);
    juce::Graphics g(image);
    g.fillAll(background);
    const auto area = plotArea().toFloat();

    // Ranges: time from 0 to the last point; loudness in whole 6 LU steps
    // around what was measured (at most 72 LU); the trim symmetric about 0.
    const double seconds = points.empty() ? 1.0 : std::max(points.back().seconds, 0.1);
    double lowest = 0.0, highest = -60.0, largestTrim = 0.0;
    bool anyLoudness = false;
    for (const auto& point : points)
    {
        for (const float value : {point.a, point.b, point.output})
            if (std::isfinite(value))
            {
                const auto v = static_cast<double>(value);
                // The first finite value seeds both ends; the starting 0 and -60 matter only when
                // nothing is finite.
                lowest = anyLoudness ? std::min(lowest, v) : v;
                highest = anyLoudness ? std::max(highest, v) : v;
                anyLoudness = true;
            }
        if (std::isfinite(point.trimSeen))
            largestTrim = std::max(largestTrim, std::abs(static_cast<double>(point.trimSeen)));
    }
    if (!anyLoudness)
        lowest = -60.0, highest = 0.0;
    // Keeps at least 1 LU of room at each end. For highest -14.2 and lowest -40.5: top is
    // ceil(-13.2/6)*6 = -12 and bottom is floor(-41.5/6)*6 = -42, well within the 72 LU cap.
    const double top = std::ceil((highest + 1.0) / 6.0) * 6.0;
    const double bottom = std::max(std::floor((lowest - 1.0) / 6.0) * 6.0, top - 72.0);
    // For a largest trim of 7.3 dB: ceil(7.8/6)*6 = 12, so the right axis runs from -12 to +12.
    // The result is always held between 6 and 30.
    const double trimRange = juce::jlimit(6.0, 30.0, std::ceil((largestTrim + 0.5) / 6.0) * 6.0);

    const Axis x{0.0, seconds, area.getX(), area.getRight()};
    const Axis y{bottom, top, area.getBottom(), area.getY()};
    const Axis yTrim{-trimRange, trimRange, area.getBottom(), area.getY()};

    // Grid and ticks.
    g.setFont(font(13.0f));
    const double timeStep = niceStep(seconds, 12);
    // The small tolerance keeps a tick that falls exactly on the end time from being lost to
    // rounding.
    for (double t = 0.0; t <= seconds + timeStep * 1e-6; t += timeStep)
    {
        g.setColour(grid);
        g.drawVerticalLine(juce::roundToInt(x(t)), area.getY(), area.getBottom());
        g.setColour(frameText);
        g.drawText(tickText(t, timeStep), juce::Rectangle<float>(x(t) - 30, area.getBottom() + 4, 60, 16),
                   juce::Justification::centredTop, false);
    }
    // Spans over 36 LU are labelled every 12 LU, so the top itself may go unlabelled: with a 42 LU
    // span the labels stop 6 LU below the top.
    const double loudnessStep = top - bottom > 36.0 ? 12.0 : 6.0;
    for (double v = bottom; v <= top + 1e-6; v += loudnessStep)
    {
        g.setColour(grid);
        g.drawHorizontalLine(juce::roundToInt(y(v)), area.getX(), area.getRight());
        g.setColour(frameText);
        g.drawText(tickText(v, loudnessStep), juce::Rectangle<float>(area.getX() - 48, y(v) - 8, 42, 16),
                   juce::Justification::centredRight, false);
    }
    // Five labels: -range, -half, 0, +half and +range. The range is a multiple of 6, so each label
    // is a whole number, and positive ones get a "+".
    for (double v = -trimRange; v <= trimRange + 1e-6; v += trimRange / 2.0)
    {
        g.setColour(colourTrim);
        g.drawText((v > 0 ? "+" : "") + tickText(v, 1.0),
                   juce::Rectangle<float>(area.getRight() + 6, yTrim(v) - 8, 42, 16),
                   juce::Justification::centredLeft, false);
    }
    g.setColour(frameText.withAlpha(0.7f));
    g.drawRect(area, 1.0f);

    // Axis names and the title.
    g.setColour(frameText);
    g.setFont(font(15.0f));
    g.drawText("Time (s)", juce::Rectangle<float>(area.getX(), area.getBottom() + 24, area.getWidth(), 20),
               juce::Justification::centred, false);
    drawVerticalText(g, "Short-term loudness (LUFS)", 22.0f, area.getCentreY(), area.getHeight());
    g.setColour(colourTrim);
    drawVerticalText(g, "Output - playing source - level (dB)", static_cast<float>(plotWidth) - 18.0f,
                     area.getCentreY(), area.getHeight());
    g.setColour(frameText);
    g.setFont(font(17.0f));
    // The title follows ": " only when it is given. The final true lets a long title be shortened
    // with an ellipsis.
    g.drawText("Short-term loudness (3 s) every 100 ms" +
                   (title.empty() ? juce::String() : ": " + juce::String(title)),
               juce::Rectangle<float>(area.getX(), 12, area.getWidth(), 24), juce::Justification::centredLeft,
               true);

    // The curves, inside the frame.
    {
        juce::Graphics::ScopedSaveState saved(g);
        // The clip keeps clamped lines and dashes off the labels. The trim is drawn first, and the
        // output last, so it lies on top.
        g.reduceClipRegion(area.toNearestInt());
        drawSeries(
            g, points, x, yTrim, [](const LoudnessPoint& p) { return p.trimSeen; }, colourTrim, true);
        drawSeries(
            g, points, x, y, [](const LoudnessPoint& p) { return p.a; }, colourA, false);
        drawSeries(
            g, points, x, y, [](const LoudnessPoint& p) { return p.b; }, colourB, false);
        drawSeries(
            g, points, x, y, [](const LoudnessPoint& p) { return p.output; }, colourOutput, false);
    }

    // The legend, in the frame's top right corner.
    struct Entry
    {
        const char* name;
        juce::Colour colour;
        bool dashed;
    };
    const Entry entries[] = {{"A", colourA, false},
                             {"B", colourB, false},
                             {"Output", colourOutput, false},
                             {"Output - playing - level (right axis)", colourTrim, true}};
    // The legend sits 8 px inside the frame's top right corner and is 8 px plus 20 px per row
    // tall, for the four entries.
    const juce::Rectangle<float> legend(area.getRight() - 262, area.getY() + 8, 254, 8.0f + 20.0f * 4);
    g.setColour(background.withAlpha(0.85f));
    g.fillRect(legend);
    g.setColour(grid);
    g.drawRect(legend, 1.0f);
    g.setFont(font(14.0f));
    float rowY = legend.getY() + 4;
    for (const auto& entry : entries)
    {
        g.setColour(entry.colour);
        const float lineY = rowY + 10;
        if (entry.dashed)
            for (float dashX = legend.getX() + 8; dashX < legend.getX() + 36; dashX += 10)
                g.fillRect(dashX, lineY - 0.75f, 6.0f, 1.5f);
        else
            g.fillRect(legend.getX() + 8, lineY - 1.0f, 28.0f, 2.0f);
        g.setColour(frameText);
        g.drawText(entry.name, juce::Rectangle<float>(legend.getX() + 44, rowY, legend.getWidth() - 48, 20),
                   juce::Justification::centredLeft, false);
        rowY += 20;
    }
    return image;
}

std::string plotPathProblem(const std::string& path)
{
    // A relative path is resolved against the working directory, as writeLoudnessPlot does too.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    if (file.isDirectory())
        return "'" + path + "' is a folder";
    if (!file.getParentDirectory().isDirectory())
        return "there is no folder for '" + path + "'";
    return {};
}

std::string writeLoudnessPlot(const std::vector<LoudnessPoint>& points, const std::string& title,
                              const std::string& path)
{
    if (auto problem = plotPathProblem(path); !problem.empty())
        return problem;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    // Any existing file is deleted first, because a JUCE FileOutputStream on an existing file
    // writes at its end instead of replacing it.
    if (file.exists() && !file.deleteFile())
        return "cannot replace '" + path + "'";
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return "cannot write '" + path + "'";
    // The picture is drawn only once the file is open, and a failed PNG encode has its own
    // message.
    if (!juce::PNGImageFormat().writeImageToStream(drawLoudnessPlot(points, title), stream))
        return "cannot write the plot into '" + path + "'";
    return {};
}
} // namespace tarvo::renderloudness
