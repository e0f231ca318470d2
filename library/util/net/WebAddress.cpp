/*
 * Decides whether outside text is an acceptable web address: the trimmed text needs an http or
 * https prefix, only unescaped address characters, and a host. isWebAddress just tests the result
 * for emptiness.
 */
#include "util/net/WebAddress.h"

namespace tarvo
{
namespace
{
bool isAddressCharacter(juce::juce_wchar c)
{
    static const juce::String punctuation("-._~:/?#[]@!$&'()*+,;=%");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.containsChar(c);
}

int schemeLength(const juce::String& address)
{
    if (address.startsWithIgnoreCase("https://"))
        return 8;
    if (address.startsWithIgnoreCase("http://"))
        return 7;
    return 0;
}
} // namespace

juce::String webAddressFrom(const juce::String& text)
{
    const auto address = text.trim();
    const auto scheme = schemeLength(address);
    if (scheme == 0)
        return {};

    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
        if (!isAddressCharacter(*p))
            return {};

    const auto host = address.substring(scheme).initialSectionNotContaining("/?#");
    if (host.isEmpty())
        return {};
    return address;
}

bool isWebAddress(const juce::String& text)
{
    return webAddressFrom(text).isNotEmpty();
}
} // namespace tarvo
