// Keyboard, clipboard, typed-text insertion and input filtering.

#include "editor/SingleLineTextEditor.h"

namespace tarvo
{
namespace
{
constexpr int wordBreakSearchLength = 512;

// Word jumps treat a run of one category as a word, so letters and digits, punctuation and
// whitespace each break from one another.
enum class CharCategory
{
    whitespace,
    other,
    letterOrDigit
};

CharCategory categoryOf(juce::juce_wchar c)
{
    if (juce::CharacterFunctions::isLetterOrDigit(c))
        return CharCategory::letterOrDigit;
    if (juce::CharacterFunctions::isWhitespace(c))
        return CharCategory::whitespace;
    return CharCategory::other;
}

// True only for an exact match of key code and modifiers, so Cmd+Shift+C is not taken for Cmd+C.
bool isCommand(const juce::KeyPress& key, int keyCode, int modifiers = juce::ModifierKeys::commandModifier)
{
    return key == juce::KeyPress(keyCode, juce::ModifierKeys(modifiers), 0);
}
} // namespace

SingleLineTextEditor::LengthAndCharacterRestriction::LengthAndCharacterRestriction(
    int maxLengthIn, const juce::String& allowedCharactersIn)
    : allowedCharacters(allowedCharactersIn)
    , maxLength(maxLengthIn)
{
}

juce::String SingleLineTextEditor::LengthAndCharacterRestriction::filterNewText(SingleLineTextEditor& editor,
                                                                                const juce::String& newInput)
{
    // Example: with maxLength 10 and 8 characters of which 3 are selected, there is room for 10 -
    // (8 - 3) = 5 new characters; a maxLength of 0 or less sets no limit.
    juce::String text(newInput);

    // An empty allowed set lets every character through.
    if (allowedCharacters.isNotEmpty())
        text = text.retainCharacters(allowedCharacters);

    // The selection is replaced by the new text, so its characters make room.
    if (maxLength > 0)
        text = text.substring(0, maxLength -
                                     (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength()));

    return text;
}

//==============================================================================
void SingleLineTextEditor::insertTextAtCaret(const juce::String& textToInsert)
{
    // The filter sees the raw text first. Each CR or LF is then replaced by one space, so the line
    // never holds a typed or pasted break and the length stays the same.
    auto newText = inputFilter != nullptr ? inputFilter->filterNewText(*this, textToInsert) : textToInsert;
    newText = newText.replaceCharacters("\r\n", "  ");

    const int insertIndex = selection.getStart();
    const int newCaretPos = insertIndex + newText.length();
    // In read-only mode edits are applied without an undo manager and so leave no undo step.
    auto* um = readOnly ? nullptr : &undoManager;

    // The selection is removed and the new text is put at its start, as two steps under the same
    // undo manager.
    remove(selection, um, newText.isNotEmpty() ? newCaretPos - 1 : newCaretPos);
    insert(newText, insertIndex, currentFont, findColour(juce::TextEditor::textColourId), um, newCaretPos);
    textChanged();
}

bool SingleLineTextEditor::copyToClipboard()
{
    newTransaction();
    const auto selected = getTextInRange(selection);
    // An empty selection leaves the clipboard as it was.
    if (selected.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(selected);
    return true;
}

bool SingleLineTextEditor::cutToClipboard()
{
    copyToClipboard();
    deleteSelection();
    return true;
}

bool SingleLineTextEditor::pasteFromClipboard()
{
    newTransaction();
    if (!isReadOnly())
    {
        const auto clip = juce::SystemClipboard::getTextFromClipboard();
        if (clip.isNotEmpty())
            insertTextAtCaret(clip);
    }
    return true;
}

bool SingleLineTextEditor::deleteSelection()
{
    if (!isReadOnly())
    {
        // Deleting is done by inserting empty text, which removes the selection range through
        // insertTextAtCaret.
        moveCaret(selection.getEnd());
        insertTextAtCaret({});
    }
    return true;
}

bool SingleLineTextEditor::selectAll()
{
    newTransaction();
    moveCaretTo(0, false);
    // The anchor is set at 0 and the selection extended to the end, which leaves the caret after
    // the last character.
    moveCaretTo(getTotalNumChars(), true);
    return true;
}

bool SingleLineTextEditor::undo()
{
    if (isReadOnly())
        return false;

    newTransaction();
    // Returns false when there is nothing to undo, and then skips the repaint and the change
    // notice.
    if (!undoManager.undo())
        return false;

    repaint();
    textChanged();
    return true;
}

bool SingleLineTextEditor::redo()
{
    if (isReadOnly())
        return false;

    newTransaction();
    if (!undoManager.redo())
        return false;

    repaint();
    textChanged();
    return true;
}

//==============================================================================
int SingleLineTextEditor::findWordBreakAfter(int position) const
{
    // Only up to 512 characters past the position are examined, so one jump never goes further
    // than that.
    const auto text = getTextInRange({position, position + wordBreakSearchLength});
    const int length = text.length();
    int i = 0;

    // Skips leading whitespace, then one run of a single category, then the whitespace after it;
    // from 0 in "  foo bar" these steps reach 2, 5 and 6.
    while (i < length && juce::CharacterFunctions::isWhitespace(text[i]))
        ++i;

    const auto category = categoryOf(text[i]);
    while (i < length && categoryOf(text[i]) == category)
        ++i;

    while (i < length && juce::CharacterFunctions::isWhitespace(text[i]))
        ++i;

    return position + i;
}

int SingleLineTextEditor::findWordBreakBefore(int position) const
{
    if (position <= 0)
        return 0;

    // Mirrors findWordBreakAfter on up to 512 characters before the position: it skips whitespace
    // and then one run, but not the whitespace before that run. From 7 in "foo bar" it stops at 4,
    // and from 4 it stops at 0.
    const int startOfBuffer = juce::jmax(0, position - wordBreakSearchLength);
    const auto text = getTextInRange({startOfBuffer, position});
    int i = position - startOfBuffer;

    while (i > 0 && juce::CharacterFunctions::isWhitespace(text[i - 1]))
        --i;

    if (i > 0)
    {
        const auto category = categoryOf(text[i - 1]);
        while (i > 0 && categoryOf(text[i - 1]) == category)
            --i;
    }

    return startOfBuffer + i;
}

bool SingleLineTextEditor::moveCaretWithTransaction(int newPosition, bool isSelecting)
{
    newTransaction();
    moveCaretTo(newPosition, isSelecting);
    return true;
}

void SingleLineTextEditor::moveToStartOfLine(bool isSelecting)
{
    // The line's start is found by hit-testing x 0 at the caret's top; its end is found at the
    // text area's width.
    moveCaretWithTransaction(getTextIndexAt(0.0f, getCharPosition(caretPosition).top), isSelecting);
}

void SingleLineTextEditor::moveToEndOfLine(bool isSelecting)
{
    moveCaretWithTransaction(
        getTextIndexAt(static_cast<float>(getTextAreaWidth()), getCharPosition(caretPosition).top),
        isSelecting);
}

//==============================================================================
bool SingleLineTextEditor::keyPressed(const juce::KeyPress& key)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    // In read-only mode only Cmd+C is handled; every other key returns false and goes on to the
    // parent.
    if (isReadOnly() && !isCommand(key, 'c'))
        return false;

    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCommandDown();
    const bool alt = mods.isAltDown();
    const bool ctrlOrAlt = ctrl || alt;
    const bool both = ctrl && alt;
    const bool selecting = mods.isShiftDown();

    // With Cmd or Alt alone the caret jumps a word; with both held, the arrow falls through to the
    // later checks.
    if (key.isKeyCode(KeyPress::leftKey) && !both)
        return moveCaretWithTransaction(ctrlOrAlt ? findWordBreakBefore(caretPosition) : caretPosition - 1,
                                        selecting);

    if (key.isKeyCode(KeyPress::rightKey) && !both)
        return moveCaretWithTransaction(ctrlOrAlt ? findWordBreakAfter(caretPosition) : caretPosition + 1,
                                        selecting);

    if (key.isKeyCode(KeyPress::homeKey) && !both)
    {
        if (ctrlOrAlt)
            return moveCaretWithTransaction(0, selecting);
        moveToStartOfLine(selecting);
        return true;
    }

    if (key.isKeyCode(KeyPress::endKey) && !both)
    {
        if (ctrlOrAlt)
            return moveCaretWithTransaction(getTotalNumChars(), selecting);
        moveToEndOfLine(selecting);
        return true;
    }

    // Because there is only one line, up and page up go to its start, and down and page down go to
    // its end.
    if ((key.isKeyCode(KeyPress::upKey) || key.isKeyCode(KeyPress::pageUpKey)) && !ctrlOrAlt)
    {
        moveToStartOfLine(selecting);
        return true;
    }

    if ((key.isKeyCode(KeyPress::downKey) || key.isKeyCode(KeyPress::pageDownKey)) && !ctrlOrAlt)
    {
        moveToEndOfLine(selecting);
        return true;
    }

    if (isCommand(key, 'c') || isCommand(key, KeyPress::insertKey))
        return copyToClipboard();

    if (isCommand(key, 'x') || isCommand(key, KeyPress::deleteKey, ModifierKeys::shiftModifier))
        return cutToClipboard();

    if (isCommand(key, 'v') || isCommand(key, KeyPress::insertKey, ModifierKeys::shiftModifier))
        return pasteFromClipboard();

    if (key.isKeyCode(KeyPress::backspaceKey) && !both)
    {
        // Cmd or Alt with backspace extends the selection back to the previous word break. Plain
        // backspace with no selection widens it one character to the left, so deleteSelection
        // removes that one character.
        if (ctrlOrAlt)
            moveCaretTo(findWordBreakBefore(caretPosition), true);
        else if (selection.isEmpty() && selection.getStart() > 0)
            selection.setStart(selection.getEnd() - 1);

        return deleteSelection();
    }

    if (key.isKeyCode(KeyPress::deleteKey) && !both)
    {
        // At the end of the text an empty selection stays empty, and nothing is deleted.
        if (selection.isEmpty() && selection.getStart() < getTotalNumChars())
            selection.setEnd(selection.getStart() + 1);

        return deleteSelection();
    }

    if (isCommand(key, 'a'))
        return selectAll();

    if (isCommand(key, 'z'))
    {
        // Cmd+Z counts as handled even when there is nothing to undo.
        undo();
        return true;
    }

    if (isCommand(key, 'y') ||
        isCommand(key, 'z', ModifierKeys::commandModifier | ModifierKeys::shiftModifier))
    {
        redo();
        return true;
    }

    // Only plain Return without modifiers reaches this branch; whether the key is consumed depends
    // on consumeEscAndReturnKeys.
    if (key == KeyPress(KeyPress::returnKey))
    {
        newTransaction();
        returnPressed();
        return consumeEscAndReturnKeys;
    }

    if (key.isKeyCode(KeyPress::escapeKey))
    {
        newTransaction();
        // Moving the caret to its own position without selecting drops any selection.
        moveCaretTo(caretPosition, false);
        escapePressed();
        return consumeEscAndReturnKeys;
    }

    const auto character = key.getTextCharacter();
    // Control characters below space are not inserted, except tab when tabKeyUsedAsCharacter is
    // set.
    if (character >= ' ' || (tabKeyUsedAsCharacter && character == '\t'))
    {
        insertTextAtCaret(juce::String::charToString(character));
        lastTransactionTime = juce::Time::getApproximateMillisecondCounter();
        return true;
    }

    return false;
}

bool SingleLineTextEditor::keyStateChanged(bool isKeyDown)
{
    using juce::KeyPress;

    if (!isKeyDown)
        return false;

    // Alt+F4 is left unconsumed so the host can act on it.
    if (KeyPress(KeyPress::F4Key, juce::ModifierKeys::altModifier, 0).isCurrentlyDown())
        return false;

    // Escape and Return are let through only when the editor does not consume them.
    if (!consumeEscAndReturnKeys &&
        (KeyPress(KeyPress::escapeKey).isCurrentlyDown() || KeyPress(KeyPress::returnKey).isCurrentlyDown()))
        return false;

    // Plain key presses stop here rather than reaching the parent.
    return !juce::ModifierKeys::getCurrentModifiers().isCommandDown();
}
} // namespace tarvo
