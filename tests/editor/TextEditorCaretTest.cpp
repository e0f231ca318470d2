/*
 * Tests of caret placement, hit-testing and selection in the text editor under test, driven
 * through the fixture's click, key, type and mouse-event helpers and read back through caret
 * rectangles, caret positions and the selection. They cover centred and left justification, clicks
 * beside and inside glyphs, text that includes outer spaces and line breaks or is too long for the
 * field, and indices out of range. They also check that the kept layout is rebuilt after each kind
 * of change, and cover multi-click, shift-click, drag, select-all-on-focus and word-jump keys.
 */
#include "TextEditorFixture.h"

#include <functional>

namespace
{
using tarvo::test::TextEditorFixture;

using TextEditorCaret = TextEditorFixture;

TEST_F(TextEditorCaret, EmptyEditorShowsItsCaretInTheMiddleAsTallAsTheFont)
{
    // Both justifications must give the same rectangle, so an empty editor puts its caret in the
    // middle even when left-justified: x 100 in a 201-pixel field, 14 pixels tall.
    for (const auto justification : {juce::Justification::centred, juce::Justification::left})
    {
        editor.setJustification(justification);
        editor.setBounds(0, 0, 201, 30);
        EXPECT_EQ(editor.getCaretRectangle(), juce::Rectangle<int>(100, 1, 2, 14));
    }
}

TEST_F(TextEditorCaret, CentredTextPutsClicksBesideItAndHomeEndAtItsEnds)
{
    editor.setText("abc", false);
    ASSERT_GT(caretX(0), 50.0f) << "short text is centred";

    // A click left of the centred text goes to index 0 and one right of it goes to index 3, the
    // end of "abc".
    click(5.0f);
    EXPECT_EQ(editor.getCaretPosition(), 0);
    click(195.0f);
    EXPECT_EQ(editor.getCaretPosition(), 3);

    editor.setCaretPosition(1);
    EXPECT_TRUE(press(key(juce::KeyPress::homeKey)));
    EXPECT_EQ(editor.getCaretPosition(), 0);
    EXPECT_TRUE(press(key(juce::KeyPress::endKey)));
    EXPECT_EQ(editor.getCaretPosition(), 3);
    // After End the caret is at 3, and shift with up moves it to 0 on this single line, selecting
    // 0 to 3.
    EXPECT_TRUE(press(key(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(selection(), juce::Range<int>(0, 3));
}

TEST_F(TextEditorCaret, ClickInsideACharacterPutsTheCaretBeforeIt)
{
    editor.setText("MWM", false);
    // Index 1 and index 2 bound the wide "W", so the loop clicks at 20, 50 and 80 percent across
    // that glyph.
    const float left = caretX(1), right = caretX(2);
    ASSERT_GT(right - left, 6.0f);

    for (const float fraction : {0.2f, 0.5f, 0.8f})
    {
        click(left + (right - left) * fraction);
        // Even at 80 percent, nearer the glyph's right edge, the caret is expected at 1, before
        // the glyph, not at the nearer edge.
        EXPECT_EQ(editor.getCaretPosition(), 1) << "at " << fraction << " of the glyph";
    }
}

TEST_F(TextEditorCaret, CaretAndHitTestStayOnCharactersWithOuterSpacesAndLineBreaks)
{
    // Five characters: space, a, line break, b, space. Every caret up to index 5 must move right
    // on the first line's y and have some height, so the break is laid out on the same line.
    editor.setText(" a\nb ", false);
    const auto first = editor.getCaretRectangleForCharIndex(0);

    for (int i = 1; i <= 5; ++i)
    {
        const auto caret = editor.getCaretRectangleForCharIndex(i);
        EXPECT_GT(caret.getX(), editor.getCaretRectangleForCharIndex(i - 1).getX()) << "index " << i;
        EXPECT_EQ(caret.getY(), first.getY()) << "one line, index " << i;
        EXPECT_GT(caret.getHeight(), 0) << "index " << i;
    }
    // Hit tests just past an index's caret must return that index, both at the end (5) and inside
    // the text (2).
    EXPECT_EQ(editor.getTextIndexAt(caretX(5) + 1.0f, 12.0f), 5);
    EXPECT_EQ(editor.getCharIndexForPoint({juce::roundToInt(caretX(2)) + 1, 12}), 2);
}

TEST_F(TextEditorCaret, TooLongTextIsSqueezedIntoTheField)
{
    // 200 copies of "word " with the last space trimmed is 999 characters, far wider than the
    // field, and both ends of it must still fall inside the 200 pixels.
    editor.setText(juce::String::repeatedString("word ", 200).trimEnd(), false);
    const int total = editor.getTotalNumChars();

    EXPECT_LE(editor.getCaretRectangleForCharIndex(total).getX(), 200);
    EXPECT_GE(editor.getCaretRectangleForCharIndex(0).getX(), 0);
    EXPECT_TRUE(press(key(juce::KeyPress::endKey)));
    EXPECT_EQ(editor.getCaretPosition(), total);
}

TEST_F(TextEditorCaret, KeptLayoutFollowsTextFontBoundsAndJustification)
{
    editor.setText("abc", false);

    // The changes run in order on the same editor, so each starts from the state the one before it
    // left. The undo reverses the typed "x".
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"text", [&] { editor.setText("abcdef", false); }},
        {"font", [&] { editor.setFont(juce::Font(30.0f)); }},
        {"font of all text", [&] { editor.applyFontToAllText(juce::Font(20.0f)); }},
        {"bounds", [&] { editor.setBounds(0, 0, 300, 40); }},
        {"justification", [&] { editor.setJustification(juce::Justification::centredRight); }},
        {"typed text", [&] { type("x"); }},
        {"undo", [&] { editor.undo(); }},
    };

    // Where the line starts and ends; any of these changes moves one of them.
    const auto lineExtent = [this]
    {
        return std::make_pair(editor.getCaretRectangleForCharIndex(0),
                              editor.getCaretRectangleForCharIndex(editor.getTotalNumChars()));
    };

    for (const auto& [what, change] : changes)
    {
        const auto before = lineExtent();
        change();
        // If any change left the cached layout in place, both ends would stay where they were and
        // this check would fail for that change.
        EXPECT_NE(lineExtent(), before) << what;
    }
}

TEST_F(TextEditorCaret, IndexOutsideTheTextHasNoPosition)
{
    editor.setText("abc", false);
    // Indices past the end or below zero give a zero-height rectangle at the origin, not the
    // nearest valid caret.
    EXPECT_EQ(editor.getCaretRectangleForCharIndex(4), juce::Rectangle<int>(0, 0, 2, 0));
    EXPECT_EQ(editor.getCaretRectangleForCharIndex(-1), juce::Rectangle<int>(0, 0, 2, 0));

    // Setting the caret clamps instead: 99 becomes 3 and -5 becomes 0 for "abc".
    editor.setCaretPosition(99);
    EXPECT_EQ(editor.getCaretPosition(), 3);
    editor.setCaretPosition(-5);
    EXPECT_EQ(editor.getCaretPosition(), 0);
}

struct ClickCase
{
    int clicks;
    int charToHit;
    juce::Range<int> selected;
};

TEST_F(TextEditorCaret, MultipleClicksSelectAWordOrEverything)
{
    editor.setText("hello world", false);
    // In "hello world", two clicks select the word under index 8 (6 to 11) or index 1 (0 to 5).
    // Three or four clicks select all 11 characters.
    const ClickCase cases[] = {
        {2, 8, {6, 11}},
        {2, 1, {0, 5}},
        {3, 8, {0, 11}},
        {4, 8, {0, 11}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.clicks) + " clicks on character " + juce::String(c.charToHit));
        // The caret is reset before each case so one case's selection cannot carry over to the
        // next.
        editor.setCaretPosition(0);
        click(caretX(c.charToHit) + 1.0f, c.clicks);
        EXPECT_EQ(selection(), c.selected);
    }
}

TEST_F(TextEditorCaret, ShiftClickAndDragExtendTheSelection)
{
    editor.setText("hello world", false);
    editor.setCaretPosition(2);
    // With the caret at 2, a shift-click after index 8 selects 2 to 8.
    click(caretX(8) + 1.0f, 1, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(selection(), juce::Range<int>(2, 8));

    // Pressing after index 1 and dragging past index 4 selects 1 to 4 and leaves the caret at the
    // drag's end.
    editor.mouseDown(mouseEvent(caretX(1) + 1.0f));
    editor.mouseDrag(mouseEvent(caretX(4) + 1.0f, 1, juce::ModifierKeys::leftButtonModifier, true));
    editor.mouseUp(mouseEvent(caretX(4) + 1.0f, 1, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ(selection(), juce::Range<int>(1, 4));
    EXPECT_EQ(editor.getCaretPosition(), 4);
}

TEST_F(TextEditorCaret, SelectAllWhenFocusedSurvivesTheFocusingClick)
{
    editor.setText("hello", false);
    editor.setSelectAllWhenFocused(true);

    editor.focusGained(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(selection(), juce::Range<int>(0, 5));

    // The click that arrives with focus must not collapse the select-all. The next click collapses
    // it to an empty range at 2.
    click(caretX(2) + 1.0f);
    EXPECT_EQ(selection(), juce::Range<int>(0, 5)) << "the click that gave focus keeps the selection";

    click(caretX(2) + 1.0f);
    EXPECT_EQ(selection(), juce::Range<int>::emptyRange(2));

    // Losing and regaining focus re-arms select-all for the next click.
    editor.focusLost(juce::Component::focusChangedByMouseClick);
    editor.focusGained(juce::Component::focusChangedByMouseClick);
    click(caretX(2) + 1.0f);
    EXPECT_EQ(selection(), juce::Range<int>(0, 5)) << "again after focus came back";
}

struct WordKeyCase
{
    int keyCode;
    int modifiers;
    int from;
    int expectedCaret;
    juce::Range<int> expectedSelection;
};

TEST_F(TextEditorCaret, WordKeysJumpOverWordsAndSpaces)
{
    using juce::KeyPress;
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    // Indices: "one" is 0 to 3, the comma is 3, "two" is 5 to 8, two spaces follow, and "three" is
    // 10 to 15.
    editor.setText("one, two  three", false);

    // From 0, ctrl+right stops at 3, the end of "one". From 3, alt+right skips ", " to 5. From 5,
    // ctrl+right passes "two" and both spaces to 10. Ctrl+left goes 15 to 10 and 10 to 5.
    // Ctrl+shift+left from 8 selects 5 to 8, ctrl+shift+home from 8 selects 0 to 8, and alt+end
    // from 2 goes to 15.
    const WordKeyCase cases[] = {
        {KeyPress::rightKey, ctrl, 0, 3, {3, 3}},        {KeyPress::rightKey, alt, 3, 5, {5, 5}},
        {KeyPress::rightKey, ctrl, 5, 10, {10, 10}},     {KeyPress::leftKey, ctrl, 15, 10, {10, 10}},
        {KeyPress::leftKey, ctrl, 10, 5, {5, 5}},        {KeyPress::leftKey, ctrl | shift, 8, 5, {5, 8}},
        {KeyPress::homeKey, ctrl | shift, 8, 0, {0, 8}}, {KeyPress::endKey, alt, 2, 15, {15, 15}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE("from " + juce::String(c.from) + " key " + juce::String(c.keyCode));
        editor.setCaretPosition(c.from);
        EXPECT_TRUE(press(key(c.keyCode, c.modifiers)));
        EXPECT_EQ(editor.getCaretPosition(), c.expectedCaret);
        EXPECT_EQ(selection(), c.expectedSelection);
    }
}
} // namespace
