/*
 * Chooses the base address for the online checks: an override from the environment variable if it
 * passes, otherwise the build setting. An override passes only when it is https, or http to a
 * loopback host. hostOf extracts the host and isLoopbackHost tests it.
 */
#include "notices/WebsiteAddress.h"

#include "util/net/WebAddress.h"

namespace tarvo
{
namespace
{
/** The host of an http or https address, without user, port or IPv6 brackets, in lower case. */
juce::String hostOf(const juce::String& address)
{
    auto authority = address.fromFirstOccurrenceOf("://", false, false).initialSectionNotContaining("/?#");
    authority = authority.fromLastOccurrenceOf("@", false, false);
    // A bracketed IPv6 host keeps only what lies inside the brackets, so "[::1]:80" gives "::1".
    if (authority.startsWithChar('['))
        return authority.substring(1).upToFirstOccurrenceOf("]", false, false).toLowerCase();
    return authority.upToFirstOccurrenceOf(":", false, false).toLowerCase();
}

bool isLoopbackHost(const juce::String& host)
{
    if (host == "localhost" || host == "::1")
        return true;
    juce::StringArray octets;
    octets.addTokens(host, ".", "");
    if (octets.size() != 4 || octets[0] != "127")
        return false;
    for (const auto& octet : octets)
        if (octet.isEmpty() || octet.length() > 3 || !octet.containsOnly("0123456789") ||
            octet.getIntValue() > 255)
            return false;
    return true;
}
} // namespace

bool isLoopbackHttpAddress(const juce::String& address)
{
    const auto web = webAddressFrom(address);
    return web.startsWithIgnoreCase("http://") && isLoopbackHost(hostOf(web));
}

juce::String getWebsiteAddress()
{
    const auto override =
        webAddressFrom(juce::SystemStats::getEnvironmentVariable(websiteOverrideVariable, {}));
    const bool usable = override.startsWithIgnoreCase("https://") || isLoopbackHttpAddress(override);
    // An override that fails both tests falls back to the build setting.
    const auto address = usable ? override : juce::String(TARVO_WEBSITE_URL);
    // Every trailing slash is removed, so callers can append "/feed/" or "/version.xml" without
    // doubling the slash.
    return address.trimCharactersAtEnd("/");
}
} // namespace tarvo
