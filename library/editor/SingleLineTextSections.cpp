/*
 * Stores styled single-line text as sections, each with one font and colour and each cut into
 * atoms. An atom is a run of spaces, a run of other characters, or one line break, with CR LF kept
 * as one atom. Every atom caches its width in its section's font, so any change to an atom's text
 * or to the font goes through addAtom or setFont to measure again. TextSectionList keeps the
 * sections in order and addresses them by character index. Its splitAt makes a section boundary at
 * an index, remove builds on it, and coalesce drops empty sections and merges neighbours of equal
 * style.
 */
#include "editor/SingleLineTextSections.h"

#include <limits>

namespace tarvo
{
namespace
{
// Atom lengths are stored as 16-bit counts, so no atom may be longer than this.
constexpr int maxAtomChars = std::numeric_limits<juce::uint16>::max();

bool isLineBreak(juce::juce_wchar c) noexcept
{
    return c == '\r' || c == '\n';
}

bool isSpace(juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isWhitespace(c) && !isLineBreak(c);
}

// Length of the atom starting at the text's start.
int atomLength(juce::String::CharPointerType text) noexcept
{
    const auto first = *text;

    if (first == '\r')
        return text[1] == '\n' ? 2 : 1;
    if (first == '\n')
        return 1;

    const bool space = isSpace(first);
    int length = 0;

    // A single atom's length is 16-bit; longer runs are cut into several atoms.
    while (length < maxAtomChars)
    {
        const auto c = *text;
        // A run ends at the text's end, at a line break, or where whitespace turns to
        // non-whitespace or back; for example, "ab  cd" gives three atoms of 2 characters each.
        if (c == 0 || isLineBreak(c) || (juce::CharacterFunctions::isWhitespace(c) != space))
            break;
        ++text;
        ++length;
    }
    return length;
}
} // namespace

bool TextAtom::isWhitespace() const
{
    // A line break counts as whitespace here, so newline atoms are never joined by append.
    return juce::CharacterFunctions::isWhitespace(text[0]);
}

bool TextAtom::isNewLine() const
{
    return isLineBreak(text[0]);
}

TextSection::TextSection(const juce::Font& f, juce::Colour c)
    : font(f)
    , colour(c)
{
}

TextSection::TextSection(const juce::String& text, const juce::Font& f, juce::Colour c)
    : font(f)
    , colour(c)
{
    appendAtomsOf(text);
}

void TextSection::appendAtomsOf(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const int length = atomLength(p);
        auto end = p;
        end += length;
        addAtom(juce::String(p, end));
        p = end;
    }
}

void TextSection::addAtom(const juce::String& text)
{
    TextAtom atom;
    atom.text = text;
    // The cast relies on the text fitting in 16 bits, which atomLength, splitAt and append keep
    // to.
    atom.numChars = static_cast<juce::uint16>(text.length());
    atom.width = font.getStringWidthFloat(text);
    atoms.push_back(std::move(atom));
}

int TextSection::getNumChars() const noexcept
{
    int total = 0;
    for (const auto& atom : atoms)
        total += atom.numChars;
    return total;
}

juce::String TextSection::getText() const
{
    juce::String result;
    for (const auto& atom : atoms)
        result += atom.text;
    return result;
}

void TextSection::appendTextInRange(juce::String& destination, int start, int end) const
{
    int atomStart = 0;
    for (const auto& atom : atoms)
    {
        const int atomEnd = atomStart + atom.numChars;
        // Start and end are relative to this section, and each overlapping atom is clipped. For
        // example, atoms "ab", "  ", "cd" with range 1 to 5 give "b", "  " and "c".
        if (atomEnd > start && atomStart < end)
        {
            const int from = juce::jmax(0, start - atomStart);
            const int to = juce::jmin(static_cast<int>(atom.numChars), end - atomStart);
            destination += atom.text.substring(from, to);
        }
        if (atomEnd >= end)
            break;
        atomStart = atomEnd;
    }
}

TextSection TextSection::splitAt(int index)
{
    TextSection tail(font, colour);
    int atomStart = 0;

    for (size_t i = 0; i < atoms.size(); ++i)
    {
        const int atomEnd = atomStart + atoms[i].numChars;

        // At an atom boundary whole atoms move to the tail; an index past the end leaves the tail
        // empty.
        if (index <= atomStart)
        {
            tail.atoms.assign(atoms.begin() + static_cast<std::ptrdiff_t>(i), atoms.end());
            atoms.erase(atoms.begin() + static_cast<std::ptrdiff_t>(i), atoms.end());
            return tail;
        }

        if (index < atomEnd)
        {
            // Inside an atom the text is cut in two and both halves are measured again; for
            // example, "hello" split at 2 keeps "he" and starts the tail with "llo".
            const auto whole = atoms[i].text;
            const int cut = index - atomStart;
            tail.addAtom(whole.substring(cut));
            tail.atoms.insert(tail.atoms.end(), atoms.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              atoms.end());
            atoms.erase(atoms.begin() + static_cast<std::ptrdiff_t>(i), atoms.end());
            addAtom(whole.substring(0, cut));
            return tail;
        }
        atomStart = atomEnd;
    }
    return tail;
}

bool TextSection::canMergeWith(const TextSection& other) const noexcept
{
    return font == other.font && colour == other.colour;
}

void TextSection::append(const TextSection& other)
{
    auto next = other.atoms.begin();

    // The two edge atoms are joined into one word when neither is whitespace and their combined
    // length fits 16 bits, so a word cut by a split becomes whole again.
    if (!atoms.empty() && next != other.atoms.end() && !atoms.back().isWhitespace() &&
        !next->isWhitespace() && atoms.back().numChars + next->numChars <= maxAtomChars)
    {
        const auto joined = atoms.back().text + next->text;
        atoms.pop_back();
        addAtom(joined);
        ++next;
    }
    atoms.insert(atoms.end(), next, other.atoms.end());
}

void TextSection::setFont(const juce::Font& newFont)
{
    // Every atom's width is measured again in the new font.
    font = newFont;
    for (auto& atom : atoms)
        atom.width = font.getStringWidthFloat(atom.text);
}

//==============================================================================
int TextSectionList::getTotalNumChars() const
{
    int total = 0;
    for (const auto& section : sections)
        total += section.getNumChars();
    return total;
}

juce::String TextSectionList::getText() const
{
    juce::String result;
    for (const auto& section : sections)
        result += section.getText();
    return result;
}

juce::String TextSectionList::getTextInRange(juce::Range<int> range) const
{
    juce::String result;
    if (range.isEmpty())
        return result;

    int sectionStart = 0;
    for (const auto& section : sections)
    {
        const int sectionEnd = sectionStart + section.getNumChars();
        if (sectionEnd > range.getStart() && sectionStart < range.getEnd())
            section.appendTextInRange(result, range.getStart() - sectionStart, range.getEnd() - sectionStart);
        if (sectionEnd >= range.getEnd())
            break;
        sectionStart = sectionEnd;
    }
    return result;
}

size_t TextSectionList::splitAt(int index)
{
    int sectionStart = 0;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        // Returns the index of the first section that starts at the character index, splitting any
        // section that straddles it; an index at or past the end returns the section count.
        if (index <= sectionStart)
            return i;

        const int sectionEnd = sectionStart + sections[i].getNumChars();
        if (index < sectionEnd)
        {
            auto tail = sections[i].splitAt(index - sectionStart);
            sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        sectionStart = sectionEnd;
    }
    return sections.size();
}

void TextSectionList::insert(size_t position, const TextSection& section)
{
    sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(position), section);
}

void TextSectionList::insert(size_t position, const std::vector<TextSection>& newSections)
{
    sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(position), newSections.begin(),
                    newSections.end());
}

std::vector<TextSection> TextSectionList::remove(juce::Range<int> range)
{
    // The start is split first. The end split then inserts only at or after first, so first stays
    // valid; the reverse order could shift last.
    const auto first = static_cast<std::ptrdiff_t>(splitAt(range.getStart()));
    const auto last = static_cast<std::ptrdiff_t>(splitAt(range.getEnd()));
    std::vector<TextSection> removed(sections.begin() + first, sections.begin() + last);
    sections.erase(sections.begin() + first, sections.begin() + last);
    return removed;
}

void TextSectionList::coalesce()
{
    for (size_t i = 0; i < sections.size();)
    {
        if (sections[i].getAtoms().empty())
        {
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // After a merge i is not advanced, so a run of equal-style sections folds into one.
        if (i + 1 < sections.size() && sections[i].canMergeWith(sections[i + 1]))
        {
            sections[i].append(sections[i + 1]);
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            continue;
        }
        ++i;
    }
}
} // namespace tarvo
