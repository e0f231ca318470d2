#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Starts the user's default browser on an address already checked as a web
    address, without waiting for it: the Windows half of openInBrowser
    (on Linux, xdg-open started in BrowserLauncher.cpp). */
bool startDefaultBrowser(const juce::String& address);
} // namespace tarvo
