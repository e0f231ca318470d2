#pragma once

// The editor's window as our host captures it (0x00RRGGBB, row by row), on
// Linux and Windows alike: where its controls are drawn, and its picture
// written into the build folder.

#include "EditorHostWindow.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <set>
#include <vector>

namespace cambrel::test
{
using Pixels = std::vector<uint32_t>;

constexpr int editorWidth = 408;
constexpr int editorHeight = 168;

inline uint32_t pixelAt(const Pixels& pixels, int x, int y)
{
    return pixels[static_cast<size_t>(y * editorWidth + x)];
}

/** Pixels of a rectangle that are not black. */
inline int litPixels(const Pixels& pixels, juce::Rectangle<int> area)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lit += pixelAt(pixels, x, y) != 0 ? 1 : 0;
    return lit;
}

inline size_t distinctColours(const Pixels& pixels)
{
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

/** The switch's button: white filled when "B" is chosen, a frame when "A". */
inline bool switchIsDrawnOn(const Pixels& pixels)
{
    // Inside the button (109, 104, 90, 20), away from its text in the middle.
    return pixels.size() == static_cast<size_t>(editorWidth * editorHeight) &&
           pixelAt(pixels, 113, 107) > 0xC0C0C0u;
}

/** The header's buttons and programs box, the match switch, the A/B switch
    showing "A", the knob with its value and the loudness readout, each where
    the layout puts them. */
inline void expectControlsWithAChosen(const Pixels& pixels)
{
    EXPECT_GT(litPixels(pixels, {5, 5, 20, 20}), 20) << "web button";
    EXPECT_GT(litPixels(pixels, {383, 5, 20, 20}), 20) << "help button";
    EXPECT_GT(litPixels(pixels, {129, 30, 100, 20}), 50) << "programs box";
    EXPECT_GT(litPixels(pixels, {109, 104, 90, 20}), 50) << "switch button";
    EXPECT_GT(litPixels(pixels, {210, 90, 88, 48}), 100) << "knob";
    EXPECT_GT(litPixels(pixels, {208, 140, 92, 20}), 20) << "value text";
    EXPECT_GT(litPixels(pixels, {9, 104, 90, 20}), 50) << "match switch button";
    EXPECT_GT(litPixels(pixels, {308, 90, 64, 36}), 50) << "loudness values";
    EXPECT_EQ(litPixels(pixels, {4, 64, 4, 100}), 0) << "the cells' margin stays black";
    EXPECT_FALSE(switchIsDrawnOn(pixels)) << "A is chosen";
}

/** The window's picture once it shows the editor's controls, or what it
    shows after about 10 s of the host's loop. */
inline Pixels captureWhenDrawn(tarvo::vst2host::EditorHostWindow& window)
{
    Pixels pixels;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        window.idleFor(50);
        pixels = window.capture();
        if (pixels.size() == static_cast<size_t>(editorWidth * editorHeight) &&
            litPixels(pixels, {104, 64, 200, 100}) > 200)
            break;
    }
    return pixels;
}

/** Runs the host's loop until the switch is drawn as wanted (on for "B"),
    for about 10 s at the most; whether it was. */
inline bool switchGetsDrawn(tarvo::vst2host::EditorHostWindow& window, bool on)
{
    bool drawnOn = !on;
    for (int attempt = 0; attempt < 200 && drawnOn != on; ++attempt)
    {
        window.idleFor(50);
        drawnOn = switchIsDrawnOn(window.capture());
    }
    return drawnOn == on;
}

/** Writes the picture as a PNG file, making its folder when needed. */
inline void writePicture(const Pixels& pixels, const char* path)
{
    juce::Image image(juce::Image::RGB, editorWidth, editorHeight, false);
    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
            image.setPixelAt(x, y, juce::Colour(0xff000000u | pixelAt(pixels, x, y)));
    const juce::File file(path);
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    (void)file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << path;
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}
} // namespace cambrel::test
