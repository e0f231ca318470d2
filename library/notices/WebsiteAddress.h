#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Name of the environment variable that points the online checks at another
    server (a mirror, or a test server on this machine). */
inline constexpr const char* websiteOverrideVariable = "TARVO_WEBSITE_URL_OVERRIDE";

/** Base address of the maker's web site, without a trailing slash: the build
    setting, unless the override variable holds a web address that is either
    https or plain http to this machine (127.0.0.0/8, [::1] or localhost).
    Anything else in the variable is ignored, so that it cannot send the
    checks unencrypted across a network. */
juce::String getWebsiteAddress();

/** True when the address is http and its host is a loopback address. */
bool isLoopbackHttpAddress(const juce::String& address);
} // namespace tarvo
