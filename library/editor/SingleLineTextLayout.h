#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace tarvo
{
/** The geometry of a text laid out as one line fitted into a box: one glyph
    per character, so that glyph i always stands for character i. It is the
    line that GlyphArrangement::addFittedText would make for one line (same
    glyph positions and justification), except that nothing is trimmed, line
    breaks show as spaces and a line wider than the box is squeezed until it
    fits instead of being cut short with an ellipsis.

    The geometry is kept, as plain numbers, until the text, font, box or
    justification changes: every paint, caret query and hit test needs it. */
class SingleLineTextLayout
{
public:
    /** Lays the text out again if anything it depends on changed; asks getText only then. */
    template <typename GetText>
    void update(GetText&& getText, const juce::Font& newFont, juce::Rectangle<float> newBox,
                juce::Justification newJustification)
    {
        if (!isUpToDate(newFont, newBox, newJustification))
            layOut(getText(), newFont, newBox, newJustification);
    }

    /** Forgets the kept layout; called whenever the text or the typeface may have changed. */
    void invalidate() noexcept { valid = false; }

    int getNumGlyphs() const noexcept { return static_cast<int>(glyphNumbers.size()); }
    float getLeft(int glyph) const noexcept { return edges[static_cast<size_t>(glyph)]; }
    float getRight(int glyph) const noexcept { return edges[static_cast<size_t>(glyph) + 1]; }
    /** Top and height of every glyph: the line's ascent above and descent below the baseline. */
    float getTop() const noexcept { return baseline - glyphFont.getAscent(); }
    float getHeight() const noexcept { return glyphFont.getAscent() + glyphFont.getDescent(); }

    /** Draws one glyph in the graphics context's current colour; whitespace draws nothing. */
    void drawGlyph(juce::Graphics& g, int glyph) const;

private:
    bool isUpToDate(const juce::Font& newFont, juce::Rectangle<float> newBox,
                    juce::Justification newJustification) const;
    void layOut(const juce::String& text, const juce::Font& newFont, juce::Rectangle<float> newBox,
                juce::Justification newJustification);

    std::vector<int> glyphNumbers;
    std::vector<bool> whitespace;
    std::vector<float> edges; // left edge of each glyph, then the right edge of the last
    juce::Font glyphFont;
    float baseline = 0.0f;

    juce::Font font;
    juce::Rectangle<float> box;
    juce::Justification justification{0};
    bool valid = false;
};
} // namespace tarvo
