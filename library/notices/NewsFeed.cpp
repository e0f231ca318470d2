/*
 * Turns the news feed's raw answer into the address of its first item's link, or an empty string,
 * by walking a fixed chain of first-found child elements.
 */
#include "notices/NewsFeed.h"

#include "util/net/WebAddress.h"
#include "util/xml/LenientXml.h"

namespace tarvo
{
juce::String readNewsFeed(const void* answer, size_t size)
{
    const auto root = LenientXml::parse(answer, size);
    if (root == nullptr)
        return {};

    const auto* channel = root->getChildByName("channel");
    // Each step accepts a missing parent, so a gap anywhere in channel, item or link gives an
    // empty result.
    const auto* item = channel != nullptr ? channel->getChildByName("item") : nullptr;
    const auto* link = item != nullptr ? item->getChildByName("link") : nullptr;
    return link != nullptr ? webAddressFrom(link->getAllSubText()) : juce::String();
}
} // namespace tarvo
