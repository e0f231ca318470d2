/*
 * Tiles are kept least-recently-used first to go. A list, newest first, holds each entry's image
 * and counted bytes, and a map from name to list iterator finds entries directly. Both find and
 * store splice the entry to the front, and evict drops entries from the back until the running
 * total fits the limit.
 */
#include "gui/TileMemoryCache.h"

namespace tarvo
{
TileMemoryCache::TileMemoryCache(size_t limitBytes)
    : limit(limitBytes)
{
}

size_t TileMemoryCache::bytesOf(const juce::Image& image)
{
    // An invalid or tiny image still counts 1024 bytes, so placeholders use up the limit too; a
    // 256 × 256 ARGB tile counts 262144.
    constexpr size_t minimumBytes = 1024;
    if (!image.isValid())
        return minimumBytes;
    const auto pixels = static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight());
    return std::max(minimumBytes, pixels * (image.getFormat() == juce::Image::SingleChannel ? 1 : 4));
}

juce::Image TileMemoryCache::find(const juce::String& name)
{
    const auto found = entries.find(name);
    if (found == entries.end())
        return {};
    order.splice(order.begin(), order, found->second);
    return found->second->image;
}

bool TileMemoryCache::contains(const juce::String& name) const
{
    return entries.count(name) != 0;
}

void TileMemoryCache::store(const juce::String& name, const juce::Image& image)
{
    const auto bytes = bytesOf(image);
    const auto found = entries.find(name);
    if (found != entries.end())
    {
        // The old size leaves the total before the new size is added, so used stays the sum over
        // all entries.
        used -= found->second->bytes;
        found->second->image = image;
        found->second->bytes = bytes;
        order.splice(order.begin(), order, found->second);
    }
    else
    {
        order.push_front({name, image, bytes});
        entries.emplace(name, order.begin());
    }
    used += bytes;
    evict();
}

void TileMemoryCache::evict()
{
    // The newest tile stays even when it alone passes the limit.
    while (used > limit && order.size() > 1)
    {
        const auto& oldest = order.back();
        used -= oldest.bytes;
        // The map entry goes before pop_back, since oldest refers into the list element being
        // removed.
        entries.erase(oldest.name);
        order.pop_back();
    }
}

void TileMemoryCache::clear()
{
    entries.clear();
    order.clear();
    used = 0;
}

void TileMemoryCache::setLimitBytes(size_t limitBytes)
{
    limit = limitBytes;
    evict();
}
} // namespace tarvo
