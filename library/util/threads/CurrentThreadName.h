#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Names the calling thread for debuggers, crash reports and the system's
    thread lists, which the framework does not always do: on Linux it sets no
    name longer than the 15 characters that the system keeps, and on Windows
    it names threads only in MSVC debug builds. Linux gets the first 15
    characters, Windows the whole name (from Windows 10 on; older systems
    have no thread names). */
void nameCurrentThread(const juce::String& name);
} // namespace tarvo
