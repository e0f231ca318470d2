/*
 * Tests key handling, the edit menu and undo grouping of SingleLineTextEditor through the shared
 * fixture. Each test feeds keys with press or type and checks the return value, which tells
 * whether the editor consumed the key, along with text, caret and selection. Return and Escape
 * notifications are posted, so those tests pump the message loop with pumpMessagesFor or
 * pumpMessagesUntil before reading a RecordingListener. Undo grouping depends on the editor's own
 * timer, which one test lets run for a second.
 */
#include "TextEditorFixture.h"

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
using tarvo::SingleLineTextEditor;
using tarvo::test::pumpMessagesFor;
using tarvo::test::pumpMessagesUntil;
using tarvo::test::RecordingListener;
using tarvo::test::TextEditorFixture;

using TextEditorKeys = TextEditorFixture;

TEST_F(TextEditorKeys, ShiftReturnAndCtrlAltLeftAreNotHandled)
{
    RecordingListener listener;
    editor.addListener(&listener);
    editor.setText("abc", false);
    editor.setCaretPosition(2);

    // The editor leaves these combinations to its parent: each returns false and changes nothing.
    EXPECT_FALSE(press(key(KeyPress::returnKey, ModifierKeys::shiftModifier, '\r')));
    EXPECT_FALSE(press(key(KeyPress::leftKey, ModifierKeys::ctrlModifier | ModifierKeys::altModifier)));
    EXPECT_FALSE(press(key(KeyPress::backspaceKey, ModifierKeys::ctrlModifier | ModifierKeys::altModifier)));

    // Lets any posted notification arrive before checking that none was sent.
    pumpMessagesFor(20);
    EXPECT_EQ(editor.getText(), "abc");
    EXPECT_EQ(editor.getCaretPosition(), 2);
    EXPECT_EQ(listener.returns, 0);
    editor.removeListener(&listener);
}

TEST_F(TextEditorKeys, BackspaceAndDeleteRemoveOneCharacterOrTheSelection)
{
    editor.setText("one two", false);
    editor.setCaretPosition(3);

    // Backspace at caret 3 removes 'e', then Delete removes the space after it: 'one two' becomes
    // 'on two', then 'ontwo'.
    EXPECT_TRUE(press(key(KeyPress::backspaceKey)));
    EXPECT_EQ(editor.getText(), "on two");
    EXPECT_TRUE(press(key(KeyPress::deleteKey)));
    EXPECT_EQ(editor.getText(), "ontwo");

    editor.setHighlightedRegion({0, 2});
    // With a selection, Delete removes the selected {0, 2} ('on') rather than one character.
    EXPECT_TRUE(press(key(KeyPress::deleteKey)));
    EXPECT_EQ(editor.getText(), "two");

    editor.setText("one two", false);
    editor.moveCaretToEnd();
    // Ctrl+Backspace at the end removes the whole word before the caret, 'two', and leaves the
    // space.
    EXPECT_TRUE(press(key(KeyPress::backspaceKey, ModifierKeys::ctrlModifier)));
    EXPECT_EQ(editor.getText(), "one ");

    editor.setCaretPosition(0);
    EXPECT_TRUE(press(key(KeyPress::backspaceKey)));
    EXPECT_EQ(editor.getText(), "one ") << "nothing before the caret";
}

TEST_F(TextEditorKeys, TabIsACharacterOnlyWhenAskedFor)
{
    // By default Tab is not consumed and inserts nothing.
    EXPECT_FALSE(press(key(KeyPress::tabKey, 0, '\t')));
    editor.setTabKeyUsedAsCharacter(true);
    EXPECT_TRUE(press(key(KeyPress::tabKey, 0, '\t')));
    EXPECT_EQ(editor.getText(), "\t");
}

TEST_F(TextEditorKeys, ReadOnlyEditorAnswersOnlyCopy)
{
    editor.setText("abc", false);
    editor.setReadOnly(true);
    EXPECT_TRUE(editor.isReadOnly());

    // With nothing selected, copying leaves the system clipboard alone.
    EXPECT_TRUE(press(ctrl('c')));

    // Every key that would type, delete, move the caret, select, paste, cut or undo is refused
    // while read-only, and so is plain Return.
    const KeyPress refused[] = {
        key('x', 0, 'x'),
        key(KeyPress::backspaceKey),
        key(KeyPress::leftKey),
        key(KeyPress::homeKey),
        ctrl('v'),
        ctrl('x'),
        ctrl('a'),
        ctrl('z'),
        key(KeyPress::insertKey, ModifierKeys::commandModifier),
        key(KeyPress::returnKey),
    };
    for (const auto& k : refused)
        EXPECT_FALSE(press(k)) << k.getTextDescription();

    EXPECT_EQ(editor.getText(), "abc");
    // A caret rectangle with height still exists while read-only.
    EXPECT_TRUE(editor.getCaretRectangle().getHeight() > 0);
}

struct MenuItemState
{
    int id;
    bool enabled;
};

// Collects the popup menu's non-separator items in order, so their indexes line up with the
// expected tables.
std::vector<MenuItemState> menuItems(SingleLineTextEditor& editor)
{
    juce::PopupMenu menu;
    editor.addPopupMenuItems(menu, nullptr);
    std::vector<MenuItemState> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            items.push_back({it.getItem().itemID, it.getItem().isEnabled});
    return items;
}

TEST_F(TextEditorKeys, EditMenuShowsWhatCanBeDone)
{
    editor.setText("abc", false);
    // Typing after setText leaves one undoable step, so Undo is enabled while Redo, with nothing
    // undone, is not.
    type("d");
    editor.setHighlightedRegion({0, 1});

    auto items = menuItems(editor);
    // ASSERT guards the loop below, which indexes the expected array by the actual item count.
    ASSERT_EQ(items.size(), 7u);
    const MenuItemState writable[] = {
        {SingleLineTextEditor::cutMenuItemId, true},       {SingleLineTextEditor::copyMenuItemId, true},
        {SingleLineTextEditor::pasteMenuItemId, true},     {SingleLineTextEditor::deleteMenuItemId, true},
        {SingleLineTextEditor::selectAllMenuItemId, true}, {SingleLineTextEditor::undoMenuItemId, true},
        {SingleLineTextEditor::redoMenuItemId, false},
    };
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].id, writable[i].id) << "item " << i;
        EXPECT_EQ(items[i].enabled, writable[i].enabled) << "item " << i;
    }

    editor.setReadOnly(true);
    // With the selection cleared, Cut, Copy and Delete have nothing to act on; Paste is off
    // because the field is read-only, and only Select All stays enabled.
    editor.setHighlightedRegion({0, 0});
    items = menuItems(editor);
    ASSERT_EQ(items.size(), 5u) << "no Undo or Redo when read-only";
    const MenuItemState readOnly[] = {
        {SingleLineTextEditor::cutMenuItemId, false},      {SingleLineTextEditor::copyMenuItemId, false},
        {SingleLineTextEditor::pasteMenuItemId, false},    {SingleLineTextEditor::deleteMenuItemId, false},
        {SingleLineTextEditor::selectAllMenuItemId, true},
    };
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].id, readOnly[i].id) << "item " << i;
        EXPECT_EQ(items[i].enabled, readOnly[i].enabled) << "item " << i;
    }
}

TEST_F(TextEditorKeys, MenuActionsRunTheirCommands)
{
    editor.setText("hello", false);
    // Select All, Delete, Undo and Redo run in sequence, and each id acts like its menu item.
    editor.performPopupMenuAction(SingleLineTextEditor::selectAllMenuItemId);
    EXPECT_EQ(selection(), juce::Range<int>(0, 5));
    editor.performPopupMenuAction(SingleLineTextEditor::deleteMenuItemId);
    EXPECT_EQ(editor.getText(), "");
    editor.performPopupMenuAction(SingleLineTextEditor::undoMenuItemId);
    EXPECT_EQ(editor.getText(), "hello");
    editor.performPopupMenuAction(SingleLineTextEditor::redoMenuItemId);
    EXPECT_EQ(editor.getText(), "");
    // An id that belongs to no menu item leaves the text alone.
    editor.performPopupMenuAction(0x1234);
    EXPECT_EQ(editor.getText(), "");
}

TEST_F(TextEditorKeys, FastTypingIsUndoneAtOnce)
{
    // Three quick characters form one undo step, so one Ctrl+Z empties the field.
    type("abc");
    EXPECT_TRUE(press(ctrl('z')));
    EXPECT_EQ(editor.getText(), "");
}

TEST_F(TextEditorKeys, APauseInTypingStartsANewUndoStep)
{
    // The editor's real 350 ms timer ends the transaction during the pause.
    type("a");
    // A second of real time lets the timer close the first step before 'b' is typed, which gives
    // two undo steps.
    pumpMessagesFor(1000);
    type("b");
    EXPECT_TRUE(press(ctrl('z')));
    EXPECT_EQ(editor.getText(), "a");
    EXPECT_TRUE(press(ctrl('z')));
    EXPECT_EQ(editor.getText(), "");
}

TEST_F(TextEditorKeys, LongRunsOfTypingAreSplitIntoSeveralUndoSteps)
{
    // After 150 keystrokes with no pause, one undo removes only the last group, so some text must
    // remain but less than all 150 characters.
    type(juce::String::repeatedString("x", 150));
    EXPECT_TRUE(press(ctrl('z')));
    EXPECT_GT(editor.getTotalNumChars(), 0) << "more than 100 actions never make one step";
    EXPECT_LT(editor.getTotalNumChars(), 150);
}

struct ConsumeCase
{
    int keyCode;
    int modifiers;
    bool consumed;
};

TEST_F(TextEditorKeys, ReturnAndEscapeAnswerTheConsumedFlagAndPostTheirNotification)
{
    // The consumed flag decides the return value of Return and Escape; Shift+Escape with the flag
    // off is also passed on.
    const ConsumeCase cases[] = {
        {KeyPress::returnKey, 0, true},
        {KeyPress::returnKey, 0, false},
        {KeyPress::escapeKey, 0, true},
        {KeyPress::escapeKey, ModifierKeys::shiftModifier, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.keyCode) + (c.consumed ? " consumed" : " passed on"));
        RecordingListener listener;
        editor.addListener(&listener);
        editor.setEscapeAndReturnKeysConsumed(c.consumed);

        // The return value must equal the flag; an unconsumed key goes on to the parent.
        EXPECT_EQ(press(key(c.keyCode, c.modifiers)), c.consumed);
        // Notifications are posted; keyPressed never calls a listener directly.
        EXPECT_EQ(listener.returns + listener.escapes, 0) << "never from inside the key handler";

        const bool isReturn = c.keyCode == KeyPress::returnKey;
        // Each case registers a fresh listener, so exactly one matching notification is expected
        // per case.
        EXPECT_TRUE(pumpMessagesUntil([&] { return (isReturn ? listener.returns : listener.escapes) == 1; }));
        editor.removeListener(&listener);
    }
}

TEST_F(TextEditorKeys, EscapeCollapsesTheSelection)
{
    editor.setText("hello", false);
    editor.setHighlightedRegion({1, 4});
    // Escape with {1, 4} selected leaves an empty selection at 4, the end of the old range.
    press(key(KeyPress::escapeKey));
    EXPECT_EQ(selection(), juce::Range<int>::emptyRange(4));
}
} // namespace
