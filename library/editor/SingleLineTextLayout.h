#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** Lays a text out as one line fitted into a box, one glyph per character so
    that glyph i always stands for character i. A line wider than the box is
    squeezed horizontally until it fits. The last layout is kept until the
    text, font, box or justification changes, since every paint, caret
    query and hit test needs it. */
class SingleLineTextLayout
{
public:
    /** The layout for the current text (asked of getText only when it must be laid out again). */
    template <typename GetText>
    juce::GlyphArrangement& get(GetText&& getText, const juce::Font& newFont, juce::Rectangle<float> newBox,
                                juce::Justification newJustification)
    {
        if (!isUpToDate(newFont, newBox, newJustification))
            update(getText(), newFont, newBox, newJustification);
        return glyphs;
    }

    /** Forgets the kept layout; called whenever the text or the typeface may have changed. */
    void invalidate() noexcept { valid = false; }

    static void layOut(juce::GlyphArrangement& destination, const juce::String& text, const juce::Font& font,
                       juce::Rectangle<float> box, juce::Justification justification);

private:
    bool isUpToDate(const juce::Font& newFont, juce::Rectangle<float> newBox,
                    juce::Justification newJustification) const;
    void update(const juce::String& text, const juce::Font& newFont, juce::Rectangle<float> newBox,
                juce::Justification newJustification);

    juce::GlyphArrangement glyphs;
    juce::Font font;
    juce::Rectangle<float> box;
    juce::Justification justification{0};
    bool valid = false;
};
} // namespace tarvo
