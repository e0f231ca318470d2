#pragma once

#include "RenderLoudness.h"

#include <juce_graphics/juce_graphics.h>
#include <string>
#include <vector>

namespace tarvo::renderloudness
{
constexpr int plotWidth = 960;
constexpr int plotHeight = 540;

/** Where the curves are drawn inside the picture; axes and legend lie around and on it. */
juce::Rectangle<int> plotArea();

/** The background colour of the picture. */
juce::Colour plotBackground();

/** The short-term loudness of A, B and the output over the render's time
    (LUFS, left axis), and the trim that the output shows (dB, right axis),
    with a legend; points that have no value leave a gap. */
juce::Image drawLoudnessPlot(const std::vector<LoudnessPoint>& points, const std::string& title);

/** Why no plot can be written at path (a folder, or in a folder that does
    not exist); empty when it can be tried. Renderers ask before rendering. */
std::string plotPathProblem(const std::string& path);

/** Draws the plot and writes it as a PNG file; an error text, or empty. */
std::string writeLoudnessPlot(const std::vector<LoudnessPoint>& points, const std::string& title,
                              const std::string& path);
} // namespace tarvo::renderloudness
