#pragma once

namespace tarvo::test
{
/** Installs an X error handler that ignores errors, as every host does;
    JUCE installs its own only in applications. Kept apart so that no test
    sees the X headers' macros. */
void ignoreXErrors();

/** Gives the X input focus to a window, as a window manager would when the
    user clicks it (a bare X server has no window manager to do it). */
void giveInputFocus(void* nativeWindow);
} // namespace tarvo::test
