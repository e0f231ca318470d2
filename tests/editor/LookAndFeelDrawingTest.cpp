/*
 * Calls TarvoLookAndFeel's drawing methods directly on a RecordingRenderer over a 120 by 120 image
 * and checks the recorded fills by kind, bounds and colour, along with pixels of the image. The
 * fixture attaches the look and feel to a slider and a button and detaches both in its destructor.
 * Each draw helper opens a Graphics on the shared renderer, so fills pile up until a test clears
 * renderer.fills.
 */
#include "RecordingRenderer.h"
#include "editor/TarvoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::TarvoLookAndFeel;
using tarvo::test::RecordingRenderer;
using Kind = RecordingRenderer::Kind;

// The travel spans 1.6 pi, from 1.2 pi to 2.8 pi, centred on 2 pi, straight up, which the
// fromCentre test depends on.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
constexpr float tolerance = 0.05f;

// Draws through the look and feel into an image, recording the fills.
class LookAndFeelDrawing : public ::testing::Test
{
protected:
    LookAndFeelDrawing()
    {
        slider.setLookAndFeel(&lf);
        button.setLookAndFeel(&lf);
        button.setSize(60, 20);
    }

    ~LookAndFeelDrawing() override
    {
        slider.setLookAndFeel(nullptr);
        button.setLookAndFeel(nullptr);
    }

    // Fills from every call go into the same renderer, so callers clear renderer.fills before
    // counting.
    RecordingRenderer& drawRotary(int x, int y, int w, int h, float pos)
    {
        juce::Graphics g(renderer);
        lf.drawRotarySlider(g, x, y, w, h, pos, startAngle, endAngle, slider);
        return renderer;
    }

    RecordingRenderer& drawLinear(int x, int y, int w, int h, float pos)
    {
        juce::Graphics g(renderer);
        lf.drawLinearSlider(g, x, y, w, h, pos, 0.0f, 0.0f, slider.getSliderStyle(), slider);
        return renderer;
    }

    TarvoLookAndFeel lf;
    juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
    juce::TextButton button{"Go"};
    juce::Image image{juce::Image::ARGB, 120, 120, true};
    RecordingRenderer renderer{image};
};

struct KnobCase
{
    int x, y, w, h;
    bool largeStyle;
    float radius, centreX, centreY;
};

// The radius is the smaller side halved in integers minus 2, so 28 gives 12, 31 gives 13 and 26
// gives 11, while the centre uses the exact half, 10 + 15.5 = 25.5; the large style appears at 30
// and 31, the small one at 28 and 26.
TEST_F(LookAndFeelDrawing, KnobRadiusCentreAndStyleFollowTheBounds)
{
    const KnobCase cases[] = {
        {0, 0, 28, 28, false, 12.0f, 14.0f, 14.0f},
        {0, 0, 30, 30, true, 13.0f, 15.0f, 15.0f},
        {10, 20, 31, 50, true, 13.0f, 25.5f, 45.0f}, // 31 / 2 is 15 in integers
        {5, 7, 40, 26, false, 11.0f, 25.0f, 20.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.w) + " x " + juce::String(c.h));
        renderer.fills.clear();
        const auto paths = drawRotary(c.x, c.y, c.w, c.h, 0.5f).fillsOf(Kind::path);

        if (c.largeStyle)
        {
            // Full travel ring first: its outer edge is the radius on the left, top and right.
            ASSERT_EQ(paths.size(), 2u);
            const auto ring = paths[0].bounds;
            EXPECT_NEAR(ring.getX(), c.centreX - c.radius, tolerance);
            EXPECT_NEAR(ring.getRight(), c.centreX + c.radius, tolerance);
            EXPECT_NEAR(ring.getY(), c.centreY - c.radius, tolerance);
        }
        else
        {
            // Ring of radius 0.8 r stroked 0.2 r wide, plus a pointer up to the radius.
            ASSERT_EQ(paths.size(), 1u);
            const auto knob = paths[0].bounds;
            EXPECT_NEAR(knob.getX(), c.centreX - 0.9f * c.radius, tolerance);
            EXPECT_NEAR(knob.getRight(), c.centreX + 0.9f * c.radius, tolerance);
            EXPECT_NEAR(knob.getY(), c.centreY - c.radius, tolerance);
            EXPECT_NEAR(knob.getBottom(), c.centreY + 0.9f * c.radius, tolerance);
        }
    }
}

// In the large style the value arc is the second path, so its left edge shows where it starts.
TEST_F(LookAndFeelDrawing, FromCentreDrawsTheValueArcFromTheMiddleWhateverItsValue)
{
    // At 0.75 of the travel the arc from the start passes the left side; the
    // arc from the centre of travel stays on the right half.
    const auto valueArcLeft = [this]
    {
        renderer.fills.clear();
        return drawRotary(0, 0, 60, 60, 0.75f).fillsOf(Kind::path).at(1).bounds.getX();
    };

    EXPECT_LT(valueArcLeft(), 10.0f);

    // Only the presence of the property counts: even set to false it makes the arc start from the
    // top, keeping its left edge near the knob's centre x of 30.
    slider.getProperties().set("fromCentre", false);
    EXPECT_GE(valueArcLeft(), 30.0f - tolerance);
}

// Enabled, the ring is the fill colour at alpha 0.1 and the arc at 0.85; disabled, the arc drops
// to 0.1 too. The small style ignores the fill colour when disabled, drawing one fixed colour, and
// uses alpha 0.7 when enabled.
TEST_F(LookAndFeelDrawing, KnobColoursFollowEnablement)
{
    slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xffff0000));

    renderer.fills.clear();
    auto paths = drawRotary(0, 0, 60, 60, 0.5f).fillsOf(Kind::path);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].colour, juce::Colour(0xffff0000).withAlpha(0.1f));
    EXPECT_EQ(paths[1].colour, juce::Colour(0xffff0000).withAlpha(0.85f));

    slider.setEnabled(false);
    renderer.fills.clear();
    paths = drawRotary(0, 0, 60, 60, 0.5f).fillsOf(Kind::path);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].colour, juce::Colour(0xffff0000).withAlpha(0.1f));
    EXPECT_EQ(paths[1].colour, juce::Colour(0xffff0000).withAlpha(0.1f));

    renderer.fills.clear();
    paths = drawRotary(0, 0, 28, 28, 0.5f).fillsOf(Kind::path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].colour.getARGB(), 0x80808080u);

    slider.setEnabled(true);
    renderer.fills.clear();
    paths = drawRotary(0, 0, 28, 28, 0.5f).fillsOf(Kind::path);
    EXPECT_EQ(paths.at(0).colour, juce::Colour(0xffff0000).withAlpha(0.7f));
}

struct TrackCase
{
    int y, height;
    float trackTop, trackHeight;
};

// The track is min(height, 4) high and starts at y + (height - track height) / 2 in integers: 10 +
// (9 - 4) / 2 = 12, 10 + 0 = 10 and 0 + 3 = 3. The bar runs from x to the slider position, 54 - 4
// = 50 wide, inset half a pixel top and bottom.
TEST_F(LookAndFeelDrawing, LinearTrackIsAtMostFourPixelsHighAndCentred)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    const TrackCase cases[] = {{10, 9, 12.0f, 4.0f}, {10, 3, 10.0f, 3.0f}, {0, 10, 3.0f, 4.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE("height " + juce::String(c.height));
        renderer.fills.clear();
        const auto rects = drawLinear(4, c.y, 100, c.height, 54.0f).fillsOf(Kind::rect);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].bounds, juce::Rectangle<float>(4.0f, c.trackTop, 100.0f, c.trackHeight));
        EXPECT_EQ(rects[1].bounds,
                  juce::Rectangle<float>(4.0f, c.trackTop + 0.5f, 50.0f, c.trackHeight - 1.0f));
    }
}

// The 4-pixel strip sits across the middle at (100 - 4) / 2 = 48, and the bar runs from the
// position, 40, down to the strip's bottom, 52, so it is 12 high, inset half a pixel each side to
// 19 wide.
TEST_F(LookAndFeelDrawing, VerticalLinearBarRisesFromTheHorizontalStrip)
{
    slider.setSliderStyle(juce::Slider::LinearVertical);
    const auto rects = drawLinear(0, 0, 20, 100, 40.0f).fillsOf(Kind::rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].bounds, juce::Rectangle<float>(0.0f, 48.0f, 20.0f, 4.0f));
    EXPECT_EQ(rects[1].bounds, juce::Rectangle<float>(0.5f, 40.0f, 19.0f, 12.0f));
}

// Disabled and toggled, one rect fills the whole 60 by 20 button with the colourId5 palette colour
// at half alpha and every glyph is colourId1 at half alpha; the red passed in is not used.
TEST_F(LookAndFeelDrawing, DisabledToggledButtonIsHalfWhiteWithHalfDarkText)
{
    button.setToggleState(true, juce::dontSendNotification);
    button.setEnabled(false);

    {
        juce::Graphics g(renderer);
        lf.drawButtonBackground(g, button, juce::Colours::red, true, true);
        lf.drawButtonText(g, button, true, true);
    }

    const auto rects = renderer.fillsOf(Kind::rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].bounds, juce::Rectangle<float>(0.0f, 0.0f, 60.0f, 20.0f));
    EXPECT_EQ(rects[0].colour.getARGB(), 0x80fdfdffu);

    const auto glyphs = renderer.fillsOf(Kind::glyph);
    ASSERT_FALSE(glyphs.empty());
    for (const auto& glyph : glyphs)
        EXPECT_EQ(glyph.colour.getARGB(), 0x80020202u);
}

// The button's toggle state is left off here; frame and glyphs take colourId5 at full alpha and
// the red passed in is not used.
TEST_F(LookAndFeelDrawing, OffButtonIsAFrameWithWhiteText)
{
    {
        juce::Graphics g(renderer);
        lf.drawButtonBackground(g, button, juce::Colours::red, true, true);
        lf.drawButtonText(g, button, false, false);
    }

    // A one-pixel frame is filled as its edges, never as the whole button.
    for (const auto& rect : renderer.fillsOf(Kind::rect))
    {
        EXPECT_TRUE(rect.bounds.getWidth() <= 1.0f || rect.bounds.getHeight() <= 1.0f);
        EXPECT_EQ(rect.colour.getARGB(), 0xfffdfdffu);
    }
    EXPECT_EQ(image.getPixelAt(30, 10).getAlpha(), 0) << "the middle of an off button is not filled";
    for (const auto& glyph : renderer.fillsOf(Kind::glyph))
        EXPECT_EQ(glyph.colour.getARGB(), 0xfffdfdffu);
}

TEST_F(LookAndFeelDrawing, ComboBoxIsAnOutlinedBoxWithCentredText)
{
    juce::ComboBox box;
    box.setLookAndFeel(&lf);
    box.setBounds(0, 0, 80, 24);
    juce::Label label;

    // The label is inset one pixel from the left and top only, 79 by 23 in an 80 by 24 box.
    lf.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(1, 1, 79, 23));
    EXPECT_EQ(label.getJustificationType(), juce::Justification::centred);

    {
        juce::Graphics g(renderer);
        // The button area given, 60, 0, 20, 24, gets nothing drawn: no path is filled and (70, 12)
        // inside it stays empty, while the left edge carries the outline colour.
        lf.drawComboBox(g, 80, 24, true, 60, 0, 20, 24, box);
    }
    EXPECT_EQ(renderer.fillsOf(Kind::path).size(), 0u) << "no arrow";
    EXPECT_EQ(image.getPixelAt(0, 12).getARGB(), 0xfffdfdffu);
    EXPECT_EQ(image.getPixelAt(70, 12).getAlpha(), 0);
    box.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelDrawing, TextEditorOutlineUsesThePaletteWhatever)
{
    juce::TextEditor editor;
    // Red and disabled show that the outline takes the palette colour whatever the editor's own
    // colour or state; the edges of the 50 by 20 area are drawn and the middle stays empty.
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::red);
    editor.setEnabled(false);

    {
        juce::Graphics g(renderer);
        lf.drawTextEditorOutline(g, 50, 20, editor);
    }
    EXPECT_EQ(image.getPixelAt(0, 10).getARGB(), 0xfffdfdffu);
    EXPECT_EQ(image.getPixelAt(49, 19).getARGB(), 0xfffdfdffu);
    EXPECT_EQ(image.getPixelAt(25, 10).getAlpha(), 0);
}
} // namespace
