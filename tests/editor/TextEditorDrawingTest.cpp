/*
 * Renders a SingleLineTextEditor inside a dark parent through PluginLookAndFeel and checks pixels
 * of component snapshots. The fixture sizes the parent to the editor's 200 × 24 bounds, installs
 * the look and feel, and detaches it again in the destructor. Each test changes the editor's
 * state, takes a fresh snapshot and samples single pixels or the brightest pixel in a column
 * range. Text columns come from the fixture's caretX, so the checks follow the glyph layout rather
 * than fixed positions.
 */
#include "TextEditorFixture.h"
#include "editor/PluginLookAndFeel.h"

namespace
{
using tarvo::PluginLookAndFeel;
using tarvo::test::TextEditorFixture;

// Draws the editor through the library's look and feel onto a dark background.
class TextEditorDrawing : public TextEditorFixture
{
protected:
    TextEditorDrawing()
    {
        parent.setSize(200, 24);
        parent.addAndMakeVisible(editor);
        parent.setLookAndFeel(&lookAndFeel);
    }

    // The look and feel is declared after parent, so it is destroyed before parent; the parent
    // must stop referring to it before that happens.
    ~TextEditorDrawing() override { parent.setLookAndFeel(nullptr); }

    // Captures the parent with its children at scale 1, so pixel coordinates equal component
    // coordinates; for example, pixel (100, 12) is the middle of the field.
    juce::Image snapshot() { return parent.createComponentSnapshot(parent.getLocalBounds(), true, 1.0f); }

    // Brightest pixel of a column range: text and highlight are light on the dark background.
    static int maxBrightness(const juce::Image& image, int x1, int x2)
    {
        int brightest = 0;
        // The range is end-exclusive, and an empty range returns 0. Three rows are skipped at the
        // top and at the bottom so the outline is not counted. Brightness from 0 to 1 is scaled to
        // 0 to 255, so the dark fill scores about 32.
        for (int x = x1; x < x2; ++x)
            for (int y = 3; y < image.getHeight() - 3; ++y)
                brightest =
                    juce::jmax(brightest, static_cast<int>(image.getPixelAt(x, y).getBrightness() * 255.0f));
        return brightest;
    }

    struct DarkParent : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff202020)); }
    } parent;
    PluginLookAndFeel lookAndFeel;
};

TEST_F(TextEditorDrawing, TransparentFieldIsOutlinedAndNotOpaque)
{
    EXPECT_FALSE(editor.isOpaque()) << "its background colour is transparent";
    const auto image = snapshot();
    // Pixel (0, 12) lies on the left edge and (100, 0) on the top edge, and both are expected in
    // the same colour; (100, 12) in the middle shows the parent's 0xff202020 fill through the
    // transparent background.
    EXPECT_EQ(image.getPixelAt(0, 12).getARGB(), 0xfffdfdffu);
    EXPECT_EQ(image.getPixelAt(100, 0).getARGB(), 0xfffdfdffu);
    EXPECT_EQ(image.getPixelAt(100, 12).getARGB(), 0xff202020u);

    // An opaque background colour makes the editor opaque and fills its interior.
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::darkblue);
    EXPECT_TRUE(editor.isOpaque());
    EXPECT_EQ(snapshot().getPixelAt(100, 12), juce::Colours::darkblue);
}

TEST_F(TextEditorDrawing, TextAndSelectionAreDrawnInTheEditorColours)
{
    editor.setText("WWWW", false);
    // The column range the four glyphs occupy, from the caret before the first glyph to the caret
    // after the last.
    const int left = juce::roundToInt(caretX(0)), right = juce::roundToInt(caretX(4));
    const auto plain = snapshot();
    EXPECT_GT(maxBrightness(plain, left, right), 200) << "light text";
    // Columns from 20 up to two pixels left of the text must stay near the dark fill; the
    // two-pixel gap keeps antialiasing at the first glyph out of the range.
    EXPECT_LT(maxBrightness(plain, 20, left - 2), 40) << "nothing beside the text";

    // Without focus the highlight is half strong; the selected glyphs are dark.
    editor.setHighlightedRegion({0, 4});
    const auto selected = snapshot();
    // Above the capitals the selection box holds no ink.
    const auto highlight = selected.getPixelAt((left + right) / 2, editor.getCaretRectangle().getY() + 1);
    // The expected highlight lies halfway between the dark fill and the outline colour, compared
    // by brightness within 0.05.
    const auto halfWhite = juce::Colour(0xff202020).interpolatedWith(juce::Colour(0xfffdfdff), 0.5f);
    EXPECT_NEAR(highlight.getBrightness(), halfWhite.getBrightness(), 0.05f);
    // The inner columns, two pixels in from each side, must not reach full white.
    EXPECT_LT(maxBrightness(selected, left + 2, right - 2), 255) << "selected glyphs are not drawn white";
}

TEST_F(TextEditorDrawing, PlaceholderShowsOnlyWhileEmpty)
{
    editor.setTextToShowWhenEmpty("type here", juce::Colours::red);
    const auto empty = snapshot();
    // Looks for a red placeholder pixel (red over 150, green under 80) in rows 2 to 21; the scan
    // stops at the first hit.
    bool sawRed = false;
    for (int x = 0; x < 200 && !sawRed; ++x)
        for (int y = 2; y < 22 && !sawRed; ++y)
            sawRed = empty.getPixelAt(x, y).getRed() > 150 && empty.getPixelAt(x, y).getGreen() < 80;
    EXPECT_TRUE(sawRed);

    editor.setText("x", false);
    const auto filled = snapshot();
    // Once there is text, no pixel may pass the same red test; ASSERT stops at the first one that
    // does.
    for (int x = 0; x < 200; ++x)
        for (int y = 2; y < 22; ++y)
            ASSERT_FALSE(filled.getPixelAt(x, y).getRed() > 150 && filled.getPixelAt(x, y).getGreen() < 80);
}
} // namespace
