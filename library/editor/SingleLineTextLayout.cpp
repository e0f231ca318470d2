#include "editor/SingleLineTextLayout.h"

namespace tarvo
{
bool SingleLineTextLayout::isUpToDate(const juce::Font& newFont, juce::Rectangle<float> newBox,
                                      juce::Justification newJustification) const
{
    return valid && newFont == font && newBox == box && newJustification == justification;
}

void SingleLineTextLayout::update(const juce::String& text, const juce::Font& newFont,
                                  juce::Rectangle<float> newBox, juce::Justification newJustification)
{
    layOut(glyphs, text, newFont, newBox, newJustification);
    font = newFont;
    box = newBox;
    justification = newJustification;
    valid = true;
}

void SingleLineTextLayout::layOut(juce::GlyphArrangement& destination, const juce::String& text,
                                  const juce::Font& font, juce::Rectangle<float> box,
                                  juce::Justification justification)
{
    destination.clear();

    // Line breaks are shown as spaces and nothing is trimmed, so that caret
    // positions and hit tests map one to one onto characters.
    destination.addLineOfText(font, text.replaceCharacters("\r\n", "  "), box.getX(), 0.0f);

    const int numGlyphs = destination.getNumGlyphs();
    if (numGlyphs == 0)
        return;

    const float lineWidth =
        destination.getGlyph(numGlyphs - 1).getRight() - destination.getGlyph(0).getLeft();
    if (lineWidth > box.getWidth() && lineWidth > 0.0f)
    {
        // A hair narrower than the box, so that rounding never leaves the
        // last glyph's right edge outside it.
        const float scale = juce::jmax(0.0f, box.getWidth() - 0.01f) / lineWidth;
        destination.stretchRangeOfGlyphs(0, numGlyphs, scale);
    }

    destination.justifyGlyphs(0, numGlyphs, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                              justification);
}
} // namespace tarvo
