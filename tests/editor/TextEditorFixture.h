/*
 * Shared gtest fixture that drives a SingleLineTextEditor directly through its keyPressed and
 * mouse handlers, without a window, plus a listener that counts each kind of notification. Helpers
 * build KeyPress and MouseEvent values and read back caret positions and the highlighted range, so
 * tests assert on text, caret and selection alone.
 */
#pragma once

#include "editor/SingleLineTextEditor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
/** Counts the notifications a text editor posts. */
struct RecordingListener : SingleLineTextEditor::Listener
{
    void editorTextChanged(SingleLineTextEditor&) override { ++textChanges; }
    void editorReturnKeyPressed(SingleLineTextEditor&) override { ++returns; }
    void editorEscapeKeyPressed(SingleLineTextEditor&) override { ++escapes; }
    void editorFocusLost(SingleLineTextEditor&) override { ++focusLosses; }

    // Plain counters; tests may reset them, for example after pumping pending notifications.
    int textChanges = 0, returns = 0, escapes = 0, focusLosses = 0;
};

/** A 200 × 24 editor driven by synthetic keys and mouse events, headless. */
class TextEditorFixture : public ::testing::Test
{
protected:
    // Fixed bounds give the editor a layout, so caret positions and pixel checks have known
    // coordinates.
    TextEditorFixture() { editor.setBounds(0, 0, 200, 24); }

    static juce::KeyPress key(int keyCode, int modifiers = 0, juce::juce_wchar character = 0)
    {
        return juce::KeyPress(keyCode, juce::ModifierKeys(modifiers), character);
    }

    // The command modifier, which JUCE maps to Ctrl on Linux and Windows and to Cmd on macOS.
    static juce::KeyPress ctrl(char letter) { return key(letter, juce::ModifierKeys::commandModifier); }

    // Returns whether the editor consumed the key.
    bool press(const juce::KeyPress& keyPress) { return editor.keyPressed(keyPress); }

    void type(const juce::String& text)
    {
        // Sends one keyPressed per character, using the character as both the key code and the
        // text.
        for (auto c : text)
            editor.keyPressed(key(static_cast<int>(c), 0, c));
    }

    juce::MouseEvent mouseEvent(float x, int clicks = 1,
                                int modifiers = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
    {
        // y is fixed at 12, the vertical middle of the 24-pixel editor; only x varies.
        const juce::Point<float> position(x, 12.0f);
        const auto now = juce::Time::getCurrentTime();
        // The editor is both the event and the originating component, with the same position and
        // time for mouse-down and current.
        return juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(modifiers),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &editor, &editor, now, position, now, clicks, dragged);
    }

    /** A press and release at x, as the framework delivers a click of the given count. */
    void click(float x, int clicks = 1, int modifiers = 0)
    {
        const int buttons = juce::ModifierKeys::leftButtonModifier | modifiers;
        editor.mouseDown(mouseEvent(x, clicks, buttons));
        // A multi-click gets the double-click callback between down and up; for example, clicks =
        // 2 calls mouseDown, mouseDoubleClick and then mouseUp.
        if (clicks > 1)
            editor.mouseDoubleClick(mouseEvent(x, clicks, buttons));
        editor.mouseUp(mouseEvent(x, clicks, buttons));
    }

    float caretX(int index) const
    {
        // The left edge of the caret rectangle for a character index; index n is the boundary
        // before character n.
        return static_cast<float>(editor.getCaretRectangleForCharIndex(index).getX());
    }

    juce::Range<int> selection() const { return editor.getHighlightedRegion(); }

    SingleLineTextEditor editor;
};
} // namespace tarvo::test
