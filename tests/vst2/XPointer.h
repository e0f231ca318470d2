#pragma once

#include <string>

namespace cambrel::test
{
/** Whether the X server can fake pointer input (the XTEST extension). */
bool canFakePointer();

/** Moves the pointer to (x, y) inside the given window and clicks the left
    button, as a user would; false when that cannot be done. */
bool clickInWindow(unsigned long window, int x, int y);

/** Moves the pointer to (x, y) inside the given window; false when that cannot be done. */
bool movePointerInWindow(unsigned long window, int x, int y);

/** Presses and releases the key that types `character` (a letter, digit or
    space), as a keyboard would; the X server sends it to the focused window. */
bool typeKey(char character);

/** Presses or releases a mouse button (1 left, 2 middle, 3 right) where the pointer is. */
bool setButton(int button, bool pressed);

/** The text that the owner of the CLIPBOARD selection hands over as UTF-8, asked
    from a window of our own; empty when nobody owns it or no answer came in about 5 s. */
std::string clipboardText();

/** Whether a top-level window with this title is mapped on the screen. */
bool topLevelWindowShows(const std::string& title);
} // namespace cambrel::test
