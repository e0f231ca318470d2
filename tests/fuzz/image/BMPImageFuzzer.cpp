// Feeds arbitrary bytes to the bitmap reader, as loading a damaged or hostile
// file would. Whatever it decodes must be within the size limit, and must
// survive being written and read again byte for byte.

#include "util/image/BMPImageFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvo::BMPImageFormat format;
    juce::MemoryInputStream input(data, size, false);
    const auto image = format.decodeImage(input);
    if (!image.isValid())
        return 0;

    if (int64_t{image.getWidth()} * image.getHeight() > tarvo::BMPImageFormat::maxPixels)
    {
        std::fprintf(stderr, "decoded %d x %d, beyond the limit\n", image.getWidth(), image.getHeight());
        std::abort();
    }

    juce::MemoryOutputStream written;
    if (!format.writeImageToStream(image, written))
        std::abort();
    juce::MemoryInputStream again(written.getData(), written.getDataSize(), false);
    const auto reread = format.decodeImage(again);
    if (reread.getWidth() != image.getWidth() || reread.getHeight() != image.getHeight())
        std::abort();

    const juce::Image::BitmapData first(image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second(reread, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        if (std::memcmp(first.getLinePointer(y), second.getLinePointer(y),
                        static_cast<size_t>(image.getWidth()) * 4) != 0)
        {
            std::fprintf(stderr, "row %d differs after a round trip\n", y);
            std::abort();
        }
    return 0;
}
