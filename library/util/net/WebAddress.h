#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** The one rule for addresses that come from outside (a feed, a settings
    file) and may be announced to the user and opened in a browser.

    White space around the text is dropped. What is left must be an absolute
    http or https address (any letter case) with a host, made only of the
    characters an address may carry unescaped (RFC 3986 letters, digits,
    "-._~:/?#[]@!$&'()*+,;=" and "%" escapes). Anything else, such as inner
    blanks, control characters, quotes, "|" or letters outside ASCII, makes
    the text no web address: a site must escape those itself.

    Gives the trimmed address, or the empty text when the rule refuses it. */
juce::String webAddressFrom(const juce::String& text);

/** True when webAddressFrom accepts the text. */
bool isWebAddress(const juce::String& text);
} // namespace tarvo
