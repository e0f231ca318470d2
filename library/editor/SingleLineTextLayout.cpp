/*
 * Builds the cached one-line layout that SingleLineTextLayout keeps and draws single glyphs from
 * it. The layout holds glyph numbers, whitespace flags, glyph edges and a baseline, all placed
 * inside the box by the requested justification. layOut records the font, box and justification it
 * was given, so that isUpToDate can skip the work. Text changes are caught only through
 * invalidate.
 */
#include "editor/SingleLineTextLayout.h"

namespace tarvo
{
bool SingleLineTextLayout::isUpToDate(const juce::Font& newFont, juce::Rectangle<float> newBox,
                                      juce::Justification newJustification) const
{
    return valid && newFont == font && newBox == box && newJustification == justification;
}

void SingleLineTextLayout::layOut(const juce::String& text, const juce::Font& newFont,
                                  juce::Rectangle<float> newBox, juce::Justification newJustification)
{
    font = newFont;
    box = newBox;
    justification = newJustification;
    valid = true;

    glyphNumbers.clear();
    whitespace.clear();
    edges.clear();
    glyphFont = font;
    baseline = 0.0f;

    // Line breaks are shown as spaces and nothing is trimmed, so that caret
    // positions and hit tests map one to one onto characters.
    const auto shown = text.replaceCharacters("\r\n", "  ");
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    // The offsets come back with one more entry than there are glyphs; the last entry is the right
    // edge of the last glyph.
    font.getGlyphPositions(shown, numbers, offsets);

    const int numGlyphs = numbers.size();
    if (numGlyphs == 0)
        return;

    // A line wider than the box is squeezed into it, a hair narrower so that
    // rounding never leaves the last glyph's right edge outside.
    const float lineWidth = offsets.getUnchecked(numGlyphs) - offsets.getUnchecked(0);
    // Example: a 200-wide line in a 100-wide box gets a scale of 99.99 / 200. Every offset and the
    // glyph font's horizontal scale shrink by that factor.
    float scale = 1.0f;
    if (lineWidth > box.getWidth() && lineWidth > 0.0f)
    {
        scale = juce::jmax(0.0f, box.getWidth() - 0.01f) / lineWidth;
        glyphFont = font.withHorizontalScale(font.getHorizontalScale() * scale);
    }

    auto character = shown.getCharPointer();
    for (int i = 0; i < numGlyphs; ++i)
    {
        const auto c = character.getAndAdvance();
        glyphNumbers.push_back(numbers.getUnchecked(i));
        // Non-breaking space also counts as whitespace, so it is never drawn and centring skips
        // it.
        whitespace.push_back(juce::CharacterFunctions::isWhitespace(c) || c == 0xa0);
        edges.push_back(box.getX() + offsets.getUnchecked(i) * scale);
    }
    edges.push_back(box.getX() + offsets.getUnchecked(numGlyphs) * scale);

    // Justified as the framework justifies one line: centring ignores
    // whitespace glyphs, and a single line is never spread out.
    const bool ignoreWhitespace = newJustification.testFlags(juce::Justification::horizontallyJustified |
                                                             juce::Justification::horizontallyCentred);
    const float ascent = glyphFont.getAscent();
    const float height = ascent + glyphFont.getDescent();
    juce::Rectangle<float> inked;

    // The inked box is measured with the baseline at y 0, so each glyph spans from minus the
    // ascent downwards by the full height.
    for (int i = 0; i < numGlyphs; ++i)
        if (!(ignoreWhitespace && whitespace[static_cast<size_t>(i)]))
            inked = inked.getUnion({getLeft(i), -ascent, getRight(i) - getLeft(i), height});

    float deltaX = box.getX();
    float deltaY = box.getY();

    if (newJustification.testFlags(juce::Justification::horizontallyJustified))
        deltaX -= inked.getX();
    else if (newJustification.testFlags(juce::Justification::horizontallyCentred))
        deltaX += (box.getWidth() - inked.getWidth()) * 0.5f - inked.getX();
    else if (newJustification.testFlags(juce::Justification::right))
        deltaX += box.getWidth() - inked.getRight();
    else
        deltaX -= inked.getX();

    // Example: with box top 10, height 30, ascent 12 and descent 4, vertically centred, deltaY is
    // 10 + 7 + 12 = 29, so the glyphs span 17 to 33.
    if (newJustification.testFlags(juce::Justification::top))
        deltaY -= inked.getY();
    else if (newJustification.testFlags(juce::Justification::bottom))
        deltaY += box.getHeight() - inked.getBottom();
    else
        deltaY += (box.getHeight() - inked.getHeight()) * 0.5f - inked.getY();

    for (auto& edge : edges)
        edge += deltaX;
    baseline += deltaY;
}

void SingleLineTextLayout::drawGlyph(juce::Graphics& g, int glyph) const
{
    const auto index = static_cast<size_t>(glyph);
    if (whitespace[index])
        return;

    juce::PositionedGlyph(glyphFont, ' ', glyphNumbers[index], edges[index], baseline,
                          edges[index + 1] - edges[index], false)
        .draw(g);
}
} // namespace tarvo
