/*
 * Undo steps for the editor. An insert remembers its text, index, font and colour and the caret
 * before and after it. A removal remembers its range, both carets and the sections it took out.
 * Each step calls back into its owner with a null undo manager, so replaying a step records
 * nothing new.
 */
#include "editor/SingleLineTextEditor.h"

namespace tarvo
{
namespace
{
// Fixed cost of one undo step in the undo manager's units, besides its text.
constexpr int actionOverheadUnits = 16;
} // namespace

SingleLineTextEditor::InsertAction::InsertAction(SingleLineTextEditor& ownerIn, const juce::String& textIn,
                                                 int insertIndexIn, int oldCaretPosIn, int newCaretPosIn,
                                                 const juce::Font& fontIn, juce::Colour colourIn)
    : owner(ownerIn)
    , text(textIn)
    , insertIndex(insertIndexIn)
    , oldCaretPos(oldCaretPosIn)
    , newCaretPos(newCaretPosIn)
    , font(fontIn)
    , colour(colourIn)
{
}

bool SingleLineTextEditor::InsertAction::perform()
{
    owner.insert(text, insertIndex, font, colour, nullptr, newCaretPos);
    return true;
}

bool SingleLineTextEditor::InsertAction::undo()
{
    // The range covers exactly the inserted characters, so "abc" inserted at 5 removes 5 to 8, and
    // the caret goes back to where it stood before the insert.
    owner.remove({insertIndex, insertIndex + text.length()}, nullptr, oldCaretPos);
    return true;
}

int SingleLineTextEditor::InsertAction::getSizeInUnits()
{
    return text.length() + actionOverheadUnits;
}

//==============================================================================
SingleLineTextEditor::RemoveAction::RemoveAction(SingleLineTextEditor& ownerIn, juce::Range<int> rangeIn,
                                                 int oldCaretPosIn, int newCaretPosIn,
                                                 std::vector<TextSection> removedSectionsIn)
    : owner(ownerIn)
    , range(rangeIn)
    , oldCaretPos(oldCaretPosIn)
    , newCaretPos(newCaretPosIn)
    , removedSections(std::move(removedSectionsIn))
{
}

bool SingleLineTextEditor::RemoveAction::perform()
{
    owner.remove(range, nullptr, newCaretPos);
    return true;
}

bool SingleLineTextEditor::RemoveAction::undo()
{
    // Puts the removed sections back at the range start with their fonts and colours, then sets
    // the caret back without selecting.
    owner.reinsert(range.getStart(), removedSections);
    owner.moveCaretTo(oldCaretPos, false);
    return true;
}

int SingleLineTextEditor::RemoveAction::getSizeInUnits()
{
    // The cost is the fixed overhead plus every removed character across all sections.
    int size = actionOverheadUnits;
    for (const auto& section : removedSections)
        size += section.getNumChars();
    return size;
}
} // namespace tarvo
