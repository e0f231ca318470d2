#pragma once

#include <string>

namespace cambrel::test
{
/** Whether the X server can fake pointer input (the XTEST extension). */
bool canFakePointer();

/** Moves the pointer to (x, y) inside the given window and clicks the left
    button, as a user would; false when that cannot be done. */
bool clickInWindow(unsigned long window, int x, int y);

/** Whether a top-level window with this title is mapped on the screen. */
bool topLevelWindowShows(const std::string& title);
} // namespace cambrel::test
