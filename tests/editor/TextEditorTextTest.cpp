/*
 * Tests the text rules of SingleLineTextEditor: setText with its caret and undo behaviour,
 * insertion with line breaks and selections, input restrictions and filters with their ownership,
 * undo and redo through keys, and the TextSectionList that holds text as coloured sections. Most
 * tests use the shared fixture; the two that check filter ownership and section lists build their
 * own objects. Each case sets up text and selection directly, acts once, then checks text, caret,
 * selection or the undo result.
 */
#include "TextEditorFixture.h"

namespace
{
using tarvo::test::pumpMessagesFor;
using tarvo::test::RecordingListener;
using tarvo::test::TextEditorFixture;

using TextEditorText = TextEditorFixture;

TEST_F(TextEditorText, SetTextWithTheSameTextKeepsUndoHistoryAndTellsNobody)
{
    RecordingListener listener;
    editor.addListener(&listener);
    type("ab");
    pumpMessagesFor(20);
    listener.textChanges = 0;

    // Identical text counts as no change: nothing is posted, and the typed step stays undoable, so
    // undo returns to empty.
    editor.setText("ab", true);
    pumpMessagesFor(20);
    EXPECT_EQ(listener.textChanges, 0);

    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.getText(), "");
    editor.removeListener(&listener);
}

TEST_F(TextEditorText, SetTextClearsUndoHistoryAndKeepsLineBreaks)
{
    type("ab");
    // This setText drops the undo history and keeps the newline, which makes three characters.
    editor.setText("x\ny", false);
    EXPECT_EQ(editor.getText(), "x\ny");
    EXPECT_EQ(editor.getTotalNumChars(), 3);
    EXPECT_FALSE(editor.undo());
}

struct CaretCase
{
    const char* before;
    int caret;
    const char* after;
    int expectedCaret;
};

TEST_F(TextEditorText, SetTextKeepsTheCaretAtTheEndOrAtItsIndex)
{
    // Each case first selects all of the old text; setText must clear the selection and place the
    // caret. A caret at the old end goes to the new end (3 of 'abc' goes to 5 of 'hello', and 0 of
    // an empty text goes to 3). Any other caret keeps its index, clamped to the new length (4
    // becomes 2 for 'ab').
    const CaretCase cases[] = {
        {"abc", 3, "hello", 5}, // at the end stays at the end
        {"abc", 1, "hello", 1},
        {"hello", 4, "ab", 2}, // clamped to the new length
        {"", 0, "xyz", 3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.before) + " -> " + c.after);
        editor.setText(c.before, false);
        editor.setHighlightedRegion({0, editor.getTotalNumChars()});
        editor.setCaretPosition(c.caret);
        editor.setText(c.after, false);
        EXPECT_EQ(editor.getCaretPosition(), c.expectedCaret);
        EXPECT_TRUE(selection().isEmpty());
    }
}

TEST_F(TextEditorText, InsertedLineBreaksBecomeSpaces)
{
    // What pasting does with the clipboard's text.
    editor.insertTextAtCaret("a\r\nb");
    // \r and \n each become their own space, so 'a\r\nb' gives four characters, with the caret
    // after 'b' at 4.
    EXPECT_EQ(editor.getText(), "a  b");
    EXPECT_EQ(editor.getCaretPosition(), 4);
}

TEST_F(TextEditorText, InsertReplacesTheSelection)
{
    editor.setText("hello world", false);
    editor.setHighlightedRegion({0, 5});
    // The insertion replaces the five selected characters and leaves the caret after 'bye' at 3.
    editor.insertTextAtCaret("bye");
    EXPECT_EQ(editor.getText(), "bye world");
    EXPECT_EQ(editor.getCaretPosition(), 3);
    EXPECT_TRUE(selection().isEmpty());
}

TEST_F(TextEditorText, InputRestrictionsLimitLengthAndCharacters)
{
    editor.setInputRestrictions(5, "0123456789");
    // With a maximum length of 5 and digits only, 'a' is dropped, and '6', '7' and '8' are refused
    // once the field is full, leaving '12345'.
    type("12a345678");
    EXPECT_EQ(editor.getText(), "12345");

    // Three selected characters make room for three new ones.
    editor.setHighlightedRegion({1, 4});
    // Selecting {1, 4} in '12345' marks '234'. '6' replaces it, giving '165'; '7' and '8' fill the
    // field to five characters, '16785', and '9' is refused.
    type("6789");
    EXPECT_EQ(editor.getText(), "16785");
}

struct FilterSpy : tarvo::SingleLineTextEditor::InputFilter
{
    juce::String filterNewText(tarvo::SingleLineTextEditor&, const juce::String& newInput) override
    {
        seen.add(newInput);
        return newInput.toUpperCase();
    }
    juce::StringArray seen;
};

TEST_F(TextEditorText, FilterSeesTypedAndInsertedTextAndAnEmptyResultOnlyDeletes)
{
    FilterSpy spy;
    editor.setInputFilter(&spy, false);
    type("a");
    editor.insertTextAtCaret("bc");
    EXPECT_EQ(editor.getText(), "ABC");
    // The filter receives each insertion as one string: a single typed key, or a whole inserted
    // run.
    EXPECT_EQ(spy.seen, juce::StringArray({"a", "bc"}));
    editor.setInputFilter(nullptr, false);

    // Only x, y and z are allowed, so 'q' filters to nothing, yet the selected 'A' is still
    // removed.
    editor.setInputRestrictions(0, "xyz");
    editor.setHighlightedRegion({0, 1});
    editor.insertTextAtCaret("q");
    EXPECT_EQ(editor.getText(), "BC");
}

struct CountedFilter : tarvo::SingleLineTextEditor::InputFilter
{
    explicit CountedFilter(int& deletionsIn)
        : deletions(deletionsIn)
    {
    }
    // Counts its own destruction through the shared counter.
    ~CountedFilter() override { ++deletions; }
    juce::String filterNewText(tarvo::SingleLineTextEditor&, const juce::String& newInput) override
    {
        return newInput;
    }
    int& deletions;
};

TEST(TextEditorFilterOwnership, OnlyAnOwnedFilterIsDeleted)
{
    int deletions = 0;
    CountedFilter borrowed(deletions);
    {
        tarvo::SingleLineTextEditor editor;
        editor.setInputFilter(new CountedFilter(deletions), true);
        editor.setInputFilter(&borrowed, false);
        // Replacing an owned filter deletes it.
        EXPECT_EQ(deletions, 1) << "the owned filter goes when replaced";

        auto* owned = new CountedFilter(deletions);
        editor.setInputFilter(owned, true);
        // Passing the filter already held must not delete it; otherwise the editor would keep a
        // pointer to freed memory.
        editor.setInputFilter(owned, true);
        EXPECT_EQ(deletions, 1) << "handing over the same filter again keeps it";
    }
    EXPECT_EQ(deletions, 2) << "the owned filter goes with the editor, the borrowed one stays";
}

TEST_F(TextEditorText, UndoAndRedoRestoreRemovedAndInsertedText)
{
    editor.setText("hello", false);
    editor.setHighlightedRegion({1, 4});
    // Typing over {1, 4} removes 'ell' and inserts 'X' as one step, so a single undo restores
    // 'hello'.
    type("X");
    EXPECT_EQ(editor.getText(), "hXo");

    EXPECT_TRUE(press(ctrl('z')));
    EXPECT_EQ(editor.getText(), "hello");
    EXPECT_TRUE(press(ctrl('y')));
    EXPECT_EQ(editor.getText(), "hXo");
    // Cmd+Shift+Z is consumed even when there is nothing left to redo.
    EXPECT_TRUE(press(key('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(editor.getText(), "hXo") << "nothing left to redo";
}

TEST_F(TextEditorText, ReadOnlyOrDisabledEditorRefusesUndo)
{
    type("abc");
    editor.setReadOnly(true);
    // Undo is refused while read-only or disabled, and the text stays as typed.
    EXPECT_FALSE(editor.undo());
    editor.setReadOnly(false);
    editor.setEnabled(false);
    EXPECT_FALSE(editor.undo());
    EXPECT_EQ(editor.getText(), "abc");
}

TEST_F(TextEditorText, TextSectionsJoinWordsAcrossSeamsAndCutRanges)
{
    tarvo::TextSectionList list;
    const juce::Font font(14.0f);
    list.insert(list.splitAt(0), tarvo::TextSection("hello world", font, juce::Colours::white));
    // splitAt gives an insertion point at a character index; 'XX' goes in at 5, inside 'hello'.
    // Here all pieces share font and colour, and coalesce leaves a single section.
    list.insert(list.splitAt(5), tarvo::TextSection("XX", font, juce::Colours::white));
    list.coalesce();

    ASSERT_EQ(list.getSections().size(), 1u);
    EXPECT_EQ(list.getText(), "helloXX world");
    // The first atom holds 'helloXX': the word is joined across the seam instead of staying as
    // 'hello' and 'XX'.
    EXPECT_EQ(list.getSections()[0].getAtoms().front().text, "helloXX");
    // The range {3, 9} is end-exclusive: characters 3 to 8 of 'helloXX world'.
    EXPECT_EQ(list.getTextInRange({3, 9}), "loXX w");

    list.insert(list.splitAt(7), tarvo::TextSection("\r\n", font, juce::Colours::red));
    // In 'helloXX\r\n world', {2, 8} removes 'lloXX' from the white text and '\r' from the red
    // one, returned as two sections; the '\n' remains.
    const auto removed = list.remove({2, 8});
    list.coalesce();
    EXPECT_EQ(list.getText(), "he\n world");
    ASSERT_EQ(removed.size(), 2u) << "one removed piece per colour";
    EXPECT_EQ(removed[0].getText() + removed[1].getText(), "lloXX\r");
}
} // namespace
