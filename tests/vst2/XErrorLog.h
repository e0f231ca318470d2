#pragma once

#include <string>
#include <vector>

namespace cambrel::test
{
/** Records the X errors of this process (error and request codes) in place
    of the host window's own handler, so a test can say which call failed.
    Kept apart so that no test sees the X headers' macros. */
void recordXErrors();
std::vector<std::string> recordedXErrors();

/** The errors besides BadAtom in ChangeProperty or GetProperty: JUCE asks for
    window-manager atoms that a bare X server without a window manager does
    not have, which every real desktop has; those are expected here. */
std::vector<std::string> unexpectedXErrors();
} // namespace cambrel::test
