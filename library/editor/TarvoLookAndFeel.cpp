/*
 * A flat look and feel built on a five-entry palette. The constructor stores the palette and
 * derives the standard widget colours from its first and fifth entries, and most drawing overrides
 * then read the widget's own colour ids. Buttons, combo boxes and text editors are drawn as plain
 * rectangles and linear sliders as a thin track. Rotary sliders are drawn as a ring segment, or as
 * a small ring with a pointer when small. Slider value fills brighten while hovered or dragged.
 */
#include "editor/TarvoLookAndFeel.h"

namespace tarvo
{
namespace
{
bool isHot(const juce::Slider& slider)
{
    // A slider counts as hot when it is enabled and under the mouse or being dragged; the false
    // argument keeps child components from counting.
    return slider.isMouseOverOrDragging(false) && slider.isEnabled();
}

// Strength of a control's value fill: strongest while the user handles it.
float activeAlpha(bool hot)
{
    return hot ? 0.95f : 0.85f;
}
} // namespace

TarvoLookAndFeel::TarvoLookAndFeel()
{
    setColour(colourId1, juce::Colour(0xff020202));
    setColour(colourId2, juce::Colour(0xff393d3f));
    setColour(colourId3, juce::Colour(0xffc6c5b9));
    setColour(colourId4, juce::Colour(0xfff4f4f9));
    setColour(colourId5, juce::Colour(0xfffdfdff));

    // The widget colours below are read back from the first and fifth palette entries just set.
    const auto dark = findColour(colourId1);
    const auto light = findColour(colourId5);
    const auto clear = juce::Colours::transparentWhite;

    setColour(juce::Label::textColourId, light.withAlpha(0.9f));
    setColour(juce::Slider::trackColourId, light);
    setColour(juce::Slider::rotarySliderFillColourId, light);
    setColour(juce::TextButton::buttonColourId, dark);
    setColour(juce::TextButton::buttonOnColourId, light);
    setColour(juce::TextButton::textColourOffId, light);
    setColour(juce::TextButton::textColourOnId, dark);
    // Combo boxes and text editors get a transparent fill, so whatever lies behind them shows
    // through.
    setColour(juce::ComboBox::backgroundColourId, clear);
    setColour(juce::ComboBox::outlineColourId, light);
    setColour(juce::TextEditor::backgroundColourId, clear);
    setColour(juce::TextEditor::textColourId, light);
    setColour(juce::TextEditor::highlightColourId, light);
    setColour(juce::TextEditor::highlightedTextColourId, dark);
    setColour(juce::TextEditor::outlineColourId, light);
    setColour(juce::TextEditor::focusedOutlineColourId, light);
    setColour(juce::TextEditor::shadowColourId, clear);
}

TarvoLookAndFeel::~TarvoLookAndFeel() = default;

juce::Colour TarvoLookAndFeel::paletteColour(int index) const
{
    // Indices 0 to 4 map onto colourId1 plus the index, so index 2 reads colourId1 + 2; any other
    // index gives transparent.
    if (index < 0 || index > 4)
        return juce::Colours::transparentWhite;
    return findColour(colourId1 + index);
}

void TarvoLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool, bool)
{
    const auto bounds = button.getLocalBounds();
    const auto onColour = button.findColour(juce::TextButton::buttonOnColourId);

    // Hovering an enabled button adds a faint fill, at 20% of the on colour's alpha, beneath the
    // frame.
    if (button.isMouseOver(false) && button.isEnabled())
    {
        g.setColour(onColour.withMultipliedAlpha(0.2f));
        g.fillRect(bounds);
    }

    // Disabled buttons draw at half alpha. A toggled-on button is filled, and any other button
    // gets a 1-pixel outline.
    g.setColour(onColour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    if (button.getToggleState())
        g.fillRect(bounds);
    else
        g.drawRect(bounds, 1);
}

void TarvoLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font follows the button's height, and text too wide for the button is cut with an
    // ellipsis.
    g.setFont(getTextButtonFont(button, button.getHeight()));

    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(button.findColour(colourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void TarvoLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // The same frame whatever the editor's state, in the look and feel's own colour.
    g.setColour(findColour(colourId5));
    g.drawRect(0, 0, width, height, 1);
}

void TarvoLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    // No arrow or focus ring is drawn: only the background and a 1-pixel outline.
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRect(0, 0, width, height);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
}

void TarvoLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // No arrow is drawn, so the text may use the whole box.
    label.setBounds(1, 1, box.getWidth() - 1, box.getHeight() - 1);
    label.setFont(getComboBoxFont(box));
    label.setJustificationType(juce::Justification::centred);
}

void TarvoLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float, float, juce::Slider::SliderStyle,
                                        juce::Slider& slider)
{
    const bool hot = isHot(slider);
    // The track is at most 4 pixels tall and centred vertically; a height of 20 puts it at y + 8.
    const int trackHeight = juce::jmin(height, 4);
    const int trackTop = y + (height - trackHeight) / 2;
    const auto trackColour = slider.findColour(juce::Slider::trackColourId);

    // A faint full-length track is drawn first, and the value part is painted over it.
    g.setColour(trackColour.withAlpha(0.1f));
    g.fillRect(x, trackTop, width, trackHeight);

    // When disabled, the colour stays at the track's 10% alpha, so the value part is drawn in the
    // same faint colour.
    if (slider.isEnabled())
        g.setColour(trackColour.withAlpha(activeAlpha(hot)));

    const auto fx = static_cast<float>(x);
    const auto fTop = static_cast<float>(trackTop);
    const auto fHeight = static_cast<float>(trackHeight);

    // A horizontal track fills from the left edge to sliderPos, inset half a pixel at top and
    // bottom; x 0 with sliderPos 50 fills 50 pixels.
    if (slider.isHorizontal())
        g.fillRect(juce::Rectangle<float>(fx, fTop + 0.5f, sliderPos - fx, fHeight - 1.0f));
    else
        g.fillRect(juce::Rectangle<float>(fx + 0.5f, sliderPos, static_cast<float>(width) - 1.0f,
                                          fTop + fHeight - sliderPos));
}

void TarvoLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    // The radius leaves a 2-pixel margin inside the smaller half-side; a 60 by 50 area gives
    // radius 23.
    const float radius = static_cast<float>(juce::jmin(width / 2, height / 2)) - 2.0f;
    const float centreX = static_cast<float>(x) + static_cast<float>(width) * 0.5f;
    const float centreY = static_cast<float>(y) + static_cast<float>(height) * 0.5f;
    const float left = centreX - radius;
    const float top = centreY - radius;
    const float side = radius * 2.0f;
    // sliderPos is a proportion from 0 to 1, so 0.5 points halfway between the start and end
    // angles.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool hot = isHot(slider);
    const auto fill = slider.findColour(juce::Slider::rotarySliderFillColourId);

    // Above a 12-pixel radius, the knob is a ring segment whose inner edge is 80% of the outer
    // radius; smaller knobs get a ring with a pointer instead.
    if (radius > 12.0f)
    {
        g.setColour(fill.withAlpha(0.1f));
        juce::Path travel;
        travel.addPieSegment(left, top, side, side, rotaryStartAngle, rotaryEndAngle, 0.8f);
        g.fillPath(travel);

        if (slider.isEnabled())
            g.setColour(fill.withAlpha(activeAlpha(hot)));

        // A bipolar knob shows its deviation from the middle of its travel.
        const bool fromCentre = slider.getProperties().contains("fromCentre");
        // Only the property's presence is checked, not its value.
        const float arcStart = fromCentre ? (rotaryStartAngle + rotaryEndAngle) * 0.5f : rotaryStartAngle;

        juce::Path value;
        value.addPieSegment(left, top, side, side, arcStart, angle, 0.8f);
        g.fillPath(value);
        return;
    }

    if (slider.isEnabled())
        g.setColour(fill.withAlpha(hot ? 1.0f : 0.7f));
    else
        g.setColour(juce::Colour(0x80808080));

    juce::Path circle;
    // The small knob is built around the origin and then moved to the centre by the transform, so
    // the rotation turns it about its own middle.
    circle.addEllipse(-0.8f * radius, -0.8f * radius, 1.6f * radius, 1.6f * radius);

    juce::Path knob;
    // The ring's stroke is 10% of the diameter and the pointer 20%; the pointer runs from the
    // centre straight up, which is where angle zero points.
    juce::PathStrokeType(0.1f * side, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath(knob, circle, {}, 1.0f);
    knob.addLineSegment(juce::Line<float>(0.0f, 0.0f, 0.0f, -radius), 0.2f * side);

    g.fillPath(knob, juce::AffineTransform::rotation(angle).translated(centreX, centreY));
}
} // namespace tarvo
