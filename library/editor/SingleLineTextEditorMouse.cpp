// Mouse handling and the edit menu.

#include "editor/SingleLineTextEditor.h"

namespace tarvo
{
namespace
{
constexpr int dragAutoRepeatMs = 100;

// Any code above 128 counts as part of a word, so a double click selects non-ASCII text as one
// word.
bool isWordCharacter(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit(c) || c > 128;
}

bool isLineBreak(juce::juce_wchar c)
{
    return c == '\r' || c == '\n';
}
} // namespace

bool SingleLineTextEditor::canPlaceCaretWithMouse() const noexcept
{
    // With select-all-when-focused, the click that gave focus keeps the selection.
    return wasFocused || !selectAllTextWhenFocused;
}

void SingleLineTextEditor::mouseDown(const juce::MouseEvent& e)
{
    // Auto-repeat keeps drag events coming while the button is held, so the selection goes on
    // moving when the pointer rests past an edge.
    beginDragAutoRepeat(dragAutoRepeatMs);
    newTransaction();

    if (!canPlaceCaretWithMouse())
        return;

    if (popupMenuEnabled && e.mods.isPopupMenu())
        showPopupMenu(e);
    else
        moveCaretTo(getTextIndexAt(e.position.x, e.position.y), e.mods.isShiftDown());
}

void SingleLineTextEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (canPlaceCaretWithMouse() && !(popupMenuEnabled && e.mods.isPopupMenu()))
        moveCaretTo(getTextIndexAt(e.position.x, e.position.y), true);
}

void SingleLineTextEditor::mouseUp(const juce::MouseEvent& e)
{
    newTransaction();
    restartTransactionTimer();

    // A click without a drag puts the caret at the release point.
    if (canPlaceCaretWithMouse() && e.mouseWasClicked() && !(popupMenuEnabled && e.mods.isPopupMenu()))
        moveCaret(getTextIndexAt(e.position.x, e.position.y));

    // From the first mouse up on, canPlaceCaretWithMouse holds.
    wasFocused = true;
}

void SingleLineTextEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto text = getText();
    const int total = getTotalNumChars();
    int tokenEnd = getTextIndexAt(e.position.x, e.position.y);
    int tokenStart = 0;

    // Four or more clicks select the whole text, and three select out to line breaks. Two select
    // the word at the click; for example, a click at 1 in "ab cd" selects 0 to 2.
    if (e.getNumberOfClicks() > 3)
    {
        tokenEnd = total;
    }
    else
    {
        while (tokenEnd < total && isWordCharacter(text[tokenEnd]))
            ++tokenEnd;

        tokenStart = tokenEnd;
        while (tokenStart > 0 && isWordCharacter(text[tokenStart - 1]))
            --tokenStart;

        if (e.getNumberOfClicks() > 2)
        {
            while (tokenEnd < total && !isLineBreak(text[tokenEnd]))
                ++tokenEnd;
            while (tokenStart > 0 && !isLineBreak(text[tokenStart - 1]))
                --tokenStart;
        }
    }

    // The anchor is set at the token end and the selection is extended back, so the caret ends at
    // the token start.
    moveCaretTo(tokenEnd, false);
    moveCaretTo(tokenStart, true);
}

void SingleLineTextEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel events get the plain Component handling, which passes them on to the parent.
    juce::Component::mouseWheelMove(e, wheel);
}

//==============================================================================
void SingleLineTextEditor::showPopupMenu(const juce::MouseEvent& e)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    addPopupMenuItems(menu, &e);

    // The menu does not block. The SafePointer drops the result if the editor is deleted first,
    // and a result of 0 means the menu was dismissed.
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       [safeThis = juce::Component::SafePointer<SingleLineTextEditor>(this)](int result)
                       {
                           if (safeThis != nullptr && result != 0)
                               safeThis->performPopupMenuAction(result);
                       });
}

void SingleLineTextEditor::addPopupMenuItems(juce::PopupMenu& menu, const juce::MouseEvent*)
{
    const bool writable = !isReadOnly();

    // Cut, paste and delete are enabled by writability, not by whether text is selected; copy
    // needs a selection.
    menu.addItem(cutMenuItemId, TRANS("Cut"), writable);
    menu.addItem(copyMenuItemId, TRANS("Copy"), !selection.isEmpty());
    menu.addItem(pasteMenuItemId, TRANS("Paste"), writable);
    menu.addItem(deleteMenuItemId, TRANS("Delete"), writable);
    menu.addSeparator();
    menu.addItem(selectAllMenuItemId, TRANS("Select All"));
    menu.addSeparator();

    // Undo and redo appear only when the editor is editable.
    if (!readOnly)
    {
        menu.addItem(undoMenuItemId, TRANS("Undo"), undoManager.canUndo());
        menu.addItem(redoMenuItemId, TRANS("Redo"), undoManager.canRedo());
    }
}

void SingleLineTextEditor::performPopupMenuAction(int menuItemId)
{
    switch (menuItemId)
    {
    case deleteMenuItemId:
        deleteSelection();
        break;
    case cutMenuItemId:
        cutToClipboard();
        break;
    case copyMenuItemId:
        copyToClipboard();
        break;
    case pasteMenuItemId:
        pasteFromClipboard();
        break;
    case selectAllMenuItemId:
        selectAll();
        break;
    case undoMenuItemId:
        undo();
        break;
    case redoMenuItemId:
        redo();
        break;
    default:
        break;
    }
}
} // namespace tarvo
