#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** The one reader of PNG and JPEG images that come from outside: map tiles
    from a server, a folder or the disk cache, images embedded in SVG text,
    any picture a user or a server hands over. The framework's own readers
    are not safe on such data: its PNG reader jumps into a finished stack
    frame on a damaged file, and its JPEG reader goes on after libjpeg's
    errors. Here libpng's simplified reader and libjpeg with an error handler
    that leaves the reader do the work.

    The picture's size is read from the file's header and checked against
    the limits before anything is decoded, so a file that claims a huge
    picture costs nothing. Gives the invalid image for anything else
    (another format, damaged data, a size beyond the limits). Any thread. */
class ImageDecoder
{
public:
    struct Limits
    {
        /** Largest file accepted, in bytes. */
        size_t maximumFileBytes;
        /** Largest width and height accepted, in pixels. */
        int maximumSide;
    };

    /** 32 MiB and 4096 pixels a side (64 MiB of pixels). */
    static constexpr Limits defaultLimits{size_t(32) * 1024 * 1024, 4096};

    static juce::Image decode(const void* data, size_t size, Limits limits = defaultLimits);

    /** The picture size that a PNG or JPEG header announces; false when the
        data is neither or its header cannot be read. */
    static bool readSize(const void* data, size_t size, int& width, int& height);
};
} // namespace tarvo
