/*
 * Reads the version feed into an UpdateFeedAnswer by scanning the root's children in order for the
 * first entry that names this product with a higher version and a usable address.
 */
#include "notices/UpdateFeed.h"

#include "notices/VersionNumber.h"
#include "util/net/WebAddress.h"
#include "util/xml/LenientXml.h"

namespace tarvo
{
UpdateFeedAnswer readUpdateFeed(const void* answer, size_t size, const ProductInfo& product)
{
    const auto root = LenientXml::parse(answer, size);
    if (root == nullptr)
        return {};

    UpdateFeedAnswer result;
    // Any document that parses counts as answered, even one that lists nothing for this product.
    result.answered = true;

    const auto ownVersion = versionStringToInt(product.versionString);
    for (auto* entry : root->getChildIterator())
    {
        // Versions are compared as folded integers. With its own version 1.0.0 (65536), an entry
        // 1.0.1 (65537) passes and 1.0 (256) is skipped.
        if (entry->getStringAttribute("name") != product.name ||
            versionStringToInt(entry->getStringAttribute("num")) <= ownVersion)
            continue;

        const auto address = webAddressFrom(entry->getStringAttribute("url"));
        if (address.isNotEmpty())
        {
            result.newerVersionAddress = address;
            break;
        }
    }
    return result;
}
} // namespace tarvo
