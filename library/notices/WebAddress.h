#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** True for an address that may be shown to the user and opened in a
    browser: an http or https scheme (any letter case), a host, and no
    white space, control characters or characters that never stand
    unescaped in an address (" < > \ `). White space around the whole
    address is ignored. Addresses read from the feeds are outside input, so
    nothing else is stored or announced. */
bool isWebAddress(const juce::String& address);
} // namespace tarvo
