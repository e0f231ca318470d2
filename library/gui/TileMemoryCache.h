#pragma once

#include <juce_graphics/juce_graphics.h>
#include <list>
#include <unordered_map>

namespace tarvo
{
/** The tiles held in memory, by cache name, up to a limit in bytes: when a
    new tile would pass it, the tiles used longest ago go first. A lookup
    counts as a use. Message thread only. */
class TileMemoryCache
{
public:
    /** 64 MiB: 256 tiles of 256 × 256 pixels, about four full-HD screens. */
    static constexpr size_t defaultLimitBytes = size_t(64) * 1024 * 1024;

    explicit TileMemoryCache(size_t limitBytes = defaultLimitBytes);

    /** The tile, or the invalid image when it is not held. */
    juce::Image find(const juce::String& name);
    bool contains(const juce::String& name) const;
    /** Stores or replaces the tile as the latest used, then evicts down to the limit. */
    void store(const juce::String& name, const juce::Image& image);
    void clear();

    void setLimitBytes(size_t limitBytes);
    size_t getLimitBytes() const noexcept { return limit; }
    size_t getSizeBytes() const noexcept { return used; }
    int getNumTiles() const noexcept { return static_cast<int>(entries.size()); }

    /** What one tile counts for: its pixels, at least a kilobyte. */
    static size_t bytesOf(const juce::Image& image);

private:
    struct Entry
    {
        juce::String name;
        juce::Image image;
        size_t bytes;
    };
    using Order = std::list<Entry>; // most recently used first

    void evict();

    size_t limit;
    size_t used = 0;
    Order order;
    std::unordered_map<juce::String, Order::iterator> entries;
};
} // namespace tarvo
