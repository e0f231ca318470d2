/*
 * Tests for the shared look-and-feel: holders share one reference-counted instance, fonts without
 * a typeface name get the embedded typeface while named fonts get system ones, that typeface
 * measures like the font file, and the wrapper is the default look-and-feel only while it exists.
 * The file-loading helper gives a reference typeface to compare against. Text is compared by
 * string width and also by rendering it into an image, where the rightmost inked column stands for
 * how wide the text was actually drawn.
 */
#include "editor/PluginLookAndFeelWrapper.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using tarvo::PluginLookAndFeel;
using tarvo::PluginLookAndFeelWrapper;
using SharedLookAndFeel = juce::SharedResourcePointer<PluginLookAndFeel>;

// Returns null when the file at the build-defined path cannot be read, so callers assert on it.
// Each call adds one more block to the static list, and none is freed before the process ends.
juce::Typeface::Ptr typefaceFromFontFile()
{
    juce::MemoryBlock data;
    if (!juce::File(TARVO_TEST_FONT_FILE).loadFileAsData(data))
        return nullptr;
    // The typeface reads the bytes in place, so they must outlive it.
    static std::vector<std::unique_ptr<juce::MemoryBlock>> keptAlive;
    keptAlive.push_back(std::make_unique<juce::MemoryBlock>(std::move(data)));
    return juce::Typeface::createSystemTypefaceFor(keptAlive.back()->getData(), keptAlive.back()->getSize());
}

// Drawn only once per font in this process: the framework keeps laid-out
// text by font name and text, so a repeat would not show a typeface change.
const juce::String sampleText("Cambrel compares A and B at a matched level");

// A transparent 500 by 40 image with white text at x 2 on baseline 30, so only the glyphs have
// non-zero alpha for inkRight to find.
juce::Image drawText(const juce::Font& font)
{
    juce::Image image(juce::Image::ARGB, 500, 40, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawSingleLineText(sampleText, 2, 30);
    return image;
}

// The rightmost column with any ink.
int inkRight(const juce::Image& image)
{
    // Scans columns from the right edge inwards and returns the first one with any non-transparent
    // pixel, or -1 for a blank image.
    for (int x = image.getWidth(); --x >= 0;)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return x;
    return -1;
}

// The weak reference shows when the instance is deleted without keeping it alive. After both
// holders are gone, a new holder has a reference count of 1, so it holds a fresh instance, and the
// colour check shows that instance is set up again.
TEST(PluginLookAndFeelSharing, HoldersShareOneInstanceAndTheLastDeletesIt)
{
    auto first = std::make_unique<SharedLookAndFeel>();
    auto second = std::make_unique<SharedLookAndFeel>();
    EXPECT_EQ(&first->get(), &second->get());

    juce::WeakReference<juce::LookAndFeel> shared(&first->get());
    first.reset();
    EXPECT_NE(shared.get(), nullptr) << "the second holder keeps it alive";

    second.reset();
    EXPECT_EQ(shared.get(), nullptr) << "the last holder deletes it";

    SharedLookAndFeel third;
    EXPECT_EQ(third.getReferenceCount(), 1);
    EXPECT_EQ(third->findColour(PluginLookAndFeel::colourId5).getARGB(), 0xfffdfdffu);
}

// A font made with only a height gets the same embedded typeface at 14 and at 30 bold. Any named
// font, including a name no system has, gets some other non-null typeface.
TEST(PluginLookAndFeelTypeface, DefaultFontsGetTheEmbeddedTypefaceAndNamedFontsTheSystemOnes)
{
    PluginLookAndFeel lf;
    const auto embedded = lf.getTypefaceForFont(juce::Font(14.0f));
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->getName(), "Barlow");
    EXPECT_EQ(lf.getTypefaceForFont(juce::Font(30.0f, juce::Font::bold)), embedded);

    for (const auto* name : {"DejaVu Sans", "A typeface nobody has"})
    {
        const auto named = lf.getTypefaceForFont(juce::Font(name, 14.0f, juce::Font::plain));
        ASSERT_NE(named, nullptr) << name;
        EXPECT_NE(named, embedded) << name;
        EXPECT_NE(named->getName(), "Barlow") << name;
    }
}

TEST(PluginLookAndFeelTypeface, EmbeddedTypefaceMeasuresLikeTheFontFile)
{
    const auto fromFile = typefaceFromFontFile();
    ASSERT_NE(fromFile, nullptr);

    PluginLookAndFeel lf;
    const juce::Font embedded(lf.getTypefaceForFont(juce::Font(14.0f)));
    const juce::Font file(fromFile);
    const juce::String sample("Level 0.0 dB  A/B  WWW iii");

    // Equal widths at height 20 over a sample of wide and narrow glyphs show the embedded data has
    // the same advances as the file.
    EXPECT_FLOAT_EQ(embedded.withHeight(20.0f).getStringWidthFloat(sample),
                    file.withHeight(20.0f).getStringWidthFloat(sample));
}

TEST(PluginLookAndFeelWrapperDefault, IsTheDefaultWhileItLivesAndSetsDefaultTextInBarlow)
{
    const auto fromFile = typefaceFromFontFile();
    ASSERT_NE(fromFile, nullptr);
    const auto barlow = juce::Font(fromFile).withHeight(20.0f);
    const float systemWidth = juce::Font(20.0f).getStringWidthFloat(sampleText);
    // This guard makes sure the later comparisons would fail if the default font were still the
    // system's.
    ASSERT_GT(std::abs(systemWidth - barlow.getStringWidthFloat(sampleText)), 10.0f)
        << "the system's default sans-serif must differ from Barlow for this test to mean anything";

    {
        PluginLookAndFeelWrapper wrapper;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &wrapper);

        // A font made without a typeface name, measured and drawn, is Barlow's.
        EXPECT_FLOAT_EQ(juce::Font(20.0f).getStringWidthFloat(sampleText),
                        barlow.getStringWidthFloat(sampleText));
        // The rendered ink may differ by a pixel from anti-aliasing, so this compares within 1
        // instead of exactly.
        EXPECT_NEAR(inkRight(drawText(juce::Font(20.0f))), inkRight(drawText(barlow)), 1);
    }

    // Once the wrapper is destroyed, the default look-and-feel is no longer of the plugin type,
    // and default fonts measure like the system font again.
    EXPECT_EQ(dynamic_cast<PluginLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_FLOAT_EQ(juce::Font(20.0f).getStringWidthFloat(sampleText), systemWidth)
        << "the system typeface is back once the wrapper is gone";
}
} // namespace
