#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace tarvo
{
/** Opens the address in the user's default browser when it is a web address
    by the one rule of util/net/WebAddress.h (trimmed first), the same rule
    that decides what the online notices announce. The browser starts
    without a shell (xdg-open gets the address as its one argument), so no
    character of an address from a file or the network can run a command.
    False when the address is refused or nothing started; failures are not
    reported to the user. */
bool openInBrowser(const juce::String& address);

/** What actually starts the browser; replaced by tests so that no real
    browser ever opens. An empty function restores the default launcher. */
using BrowserLaunchFunction = std::function<bool(const juce::String& address)>;
void setBrowserLaunchFunction(BrowserLaunchFunction launcher);
} // namespace tarvo
