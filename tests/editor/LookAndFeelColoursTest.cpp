/*
 * Checks the colour tables of the two look-and-feel classes against fixed ARGB values.
 * TarvoLookAndFeel resolves its five palette ids and a set of framework colour ids to palette
 * colours, PluginLookAndFeel specifies six more ids on top, and paletteColour reads the palette by
 * index.
 */
#include "editor/PluginLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::PluginLookAndFeel;
using tarvo::TarvoLookAndFeel;

struct ColourCase
{
    int id;
    juce::uint32 argb;
};

TEST(LookAndFeelColours, ColourTableMapsFrameworkIdsOntoThePalette)
{
    TarvoLookAndFeel lf;
    const ColourCase cases[] = {
        {TarvoLookAndFeel::colourId1, 0xff020202},
        {TarvoLookAndFeel::colourId2, 0xff393d3f},
        {TarvoLookAndFeel::colourId3, 0xffc6c5b9},
        {TarvoLookAndFeel::colourId4, 0xfff4f4f9},
        {TarvoLookAndFeel::colourId5, 0xfffdfdff},
        {juce::Label::textColourId, 0xe6fdfdff}, // 0.9 x 255 = 229.5, rounded to even
        {juce::Slider::trackColourId, 0xfffdfdff},
        {juce::Slider::rotarySliderFillColourId, 0xfffdfdff},
        {juce::TextButton::buttonColourId, 0xff020202},
        {juce::TextButton::buttonOnColourId, 0xfffdfdff},
        {juce::TextButton::textColourOffId, 0xfffdfdff},
        {juce::TextButton::textColourOnId, 0xff020202},
        {juce::ComboBox::backgroundColourId, 0x00ffffff},
        {juce::ComboBox::outlineColourId, 0xfffdfdff},
        {juce::TextEditor::backgroundColourId, 0x00ffffff},
        {juce::TextEditor::textColourId, 0xfffdfdff},
        {juce::TextEditor::highlightColourId, 0xfffdfdff},
        {juce::TextEditor::highlightedTextColourId, 0xff020202},
        {juce::TextEditor::outlineColourId, 0xfffdfdff},
        {juce::TextEditor::focusedOutlineColourId, 0xfffdfdff},
        {juce::TextEditor::shadowColourId, 0x00ffffff},
    };

    // The id is printed in hex on failure because many framework ids share one colour, so the
    // value alone would not say which entry differs.
    for (const auto& c : cases)
        EXPECT_EQ(lf.findColour(c.id).getARGB(), c.argb) << std::hex << "colour id 0x" << c.id;
}

TEST(LookAndFeelColours, PluginLookAndFeelAddsSixColoursFromThePalette)
{
    PluginLookAndFeel lf;
    const ColourCase cases[] = {
        {0x1231e10, 0xfffdfdff}, {0x1231e11, 0x00ffffff}, {0x1231e12, 0xfffdfdff},
        {0x1291e10, 0xfffdfdff}, {0x1291e11, 0x00ffffff}, {0x1291e12, 0xfffdfdff},
    };

    for (const auto& c : cases)
    {
        // isColourSpecified is checked first so a colour that merely falls back to a default
        // cannot pass for one the class sets.
        EXPECT_TRUE(lf.isColourSpecified(c.id)) << std::hex << "colour id 0x" << c.id;
        EXPECT_EQ(lf.findColour(c.id).getARGB(), c.argb) << std::hex << "colour id 0x" << c.id;
    }
}

TEST(LookAndFeelColours, PaletteColourFollowsThePaletteAndIsTransparentOutsideIt)
{
    TarvoLookAndFeel lf;
    // Overriding colourId3 shows paletteColour reads the colour ids at call time: index i maps to
    // colourId(i + 1), so index 2 returns the new colour, while 5, -1 and 1000 lie outside the
    // five entries and return transparent white.
    lf.setColour(TarvoLookAndFeel::colourId3, juce::Colour(0xff123456));

    const std::pair<int, juce::uint32> cases[] = {
        {0, 0xff020202}, {1, 0xff393d3f}, {2, 0xff123456},  {3, 0xfff4f4f9},
        {4, 0xfffdfdff}, {5, 0x00ffffff}, {-1, 0x00ffffff}, {1000, 0x00ffffff},
    };

    for (const auto& [index, argb] : cases)
        EXPECT_EQ(lf.paletteColour(index).getARGB(), argb) << "index " << index;
}
} // namespace
