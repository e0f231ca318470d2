/*
 * Accepts an address only when it has an http or https scheme, a non-empty host and no forbidden
 * characters.
 */
#include "notices/WebAddress.h"

namespace tarvo
{
namespace
{
bool isForbiddenCharacter(juce::juce_wchar c)
{
    // Rejects every character from 0x20 down (space and controls), DEL, and five printable
    // characters.
    return c <= 0x20 || c == 0x7f || juce::String("\"<>\\`").containsChar(c);
}
} // namespace

bool isWebAddress(const juce::String& address)
{
    const auto trimmed = address.trim();
    juce::String rest;

    if (trimmed.startsWithIgnoreCase("https://"))
        rest = trimmed.substring(8);
    else if (trimmed.startsWithIgnoreCase("http://"))
        rest = trimmed.substring(7);
    else
        return false;

    const auto host = rest.upToFirstOccurrenceOf("/", false, false)
                          .upToFirstOccurrenceOf("?", false, false)
                          .upToFirstOccurrenceOf("#", false, false);
    if (host.isEmpty())
        return false;

    // The scan runs over the trimmed address, so white space inside it fails.
    for (auto p = trimmed.getCharPointer(); !p.isEmpty(); ++p)
        if (isForbiddenCharacter(*p))
            return false;

    return true;
}
} // namespace tarvo
