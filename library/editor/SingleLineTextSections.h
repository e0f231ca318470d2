#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace tarvo
{
/** One word, one run of spaces or tabs, or one line break (CR, LF or CR LF),
    with its width in the font of the section that holds it. */
struct TextAtom
{
    juce::String text;
    float width = 0.0f;
    juce::uint16 numChars = 0;

    bool isWhitespace() const;
    bool isNewLine() const;
};

/** A run of text in one font and one colour, stored as atoms. */
class TextSection
{
public:
    TextSection(const juce::String& text, const juce::Font& font, juce::Colour colour);

    const juce::Font& getFont() const noexcept { return font; }
    juce::Colour getColour() const noexcept { return colour; }
    const std::vector<TextAtom>& getAtoms() const noexcept { return atoms; }

    int getNumChars() const noexcept;
    juce::String getText() const;
    /** Appends the characters [start, end) of this section (section-relative) to the destination. */
    void appendTextInRange(juce::String& destination, int start, int end) const;

    /** Cuts the section at the character index and returns the part after it. */
    TextSection splitAt(int index);

    bool canMergeWith(const TextSection& other) const noexcept;
    /** Joins the other section's atoms onto this one; two words meeting at the seam become one. */
    void append(const TextSection& other);

    /** Takes the font and measures every atom again. */
    void setFont(const juce::Font& newFont);
    void setColour(juce::Colour newColour) noexcept { colour = newColour; }

private:
    TextSection(const juce::Font& font, juce::Colour colour);
    void appendAtomsOf(const juce::String& text);
    void addAtom(const juce::String& text);

    juce::Font font;
    juce::Colour colour;
    std::vector<TextAtom> atoms;
};

/** The text of an editor as a list of sections; adjacent sections of equal
    font and colour are kept merged. */
class TextSectionList
{
public:
    int getTotalNumChars() const;
    juce::String getText() const;
    juce::String getTextInRange(juce::Range<int> range) const;
    bool isEmpty() const noexcept { return sections.empty(); }

    /** Makes a section start at the index (splitting one if needed) and
        returns that section's position in the list (the list size at the end). */
    size_t splitAt(int index);

    void insert(size_t position, const TextSection& section);
    void insert(size_t position, const std::vector<TextSection>& newSections);
    /** Removes the characters of the range and returns the removed sections. */
    std::vector<TextSection> remove(juce::Range<int> range);
    void clear() noexcept { sections.clear(); }

    void coalesce();
    std::vector<TextSection>& getSections() noexcept { return sections; }
    const std::vector<TextSection>& getSections() const noexcept { return sections; }

private:
    std::vector<TextSection> sections;
};
} // namespace tarvo
