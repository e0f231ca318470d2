#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Name of the environment variable that points the online checks at another
    server (a mirror, or a test server on this machine). */
inline constexpr const char* websiteOverrideVariable = "TARVO_WEBSITE_URL_OVERRIDE";

/** Base address of the maker's web site, without a trailing slash: the build
    setting, unless the override variable holds an http or https address. */
juce::String getWebsiteAddress();
} // namespace tarvo
