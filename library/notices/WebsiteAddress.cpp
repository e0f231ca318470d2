#include "notices/WebsiteAddress.h"

#include "notices/WebAddress.h"

namespace tarvo
{
juce::String getWebsiteAddress()
{
    const auto override = juce::SystemStats::getEnvironmentVariable(websiteOverrideVariable, {}).trim();
    const auto address = isWebAddress(override) ? override : juce::String(TARVO_WEBSITE_URL);
    return address.trimCharactersAtEnd("/");
}
} // namespace tarvo
