#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** Reads a map tile that came from a tile server or the disk cache. Only PNG
    and JPEG are tiles; their size is read from the file's header and checked
    before anything is decoded, so a file that claims a huge picture costs
    nothing. Gives the invalid image for anything else. */
class TileImageDecoder
{
public:
    /** Largest file accepted; tiles are a few tens of kilobytes. */
    static constexpr size_t maximumFileBytes = 4 * 1024 * 1024;
    /** Largest side accepted, in pixels; tiles are 256. */
    static constexpr int maximumSide = 1024;

    static juce::Image decode(const void* data, size_t size);

    /** The picture size that a PNG or JPEG header announces; false when the
        data is neither or its header cannot be read. */
    static bool readSize(const void* data, size_t size, int& width, int& height);
};
} // namespace tarvo
