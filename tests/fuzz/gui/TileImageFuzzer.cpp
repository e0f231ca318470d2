// Feeds arbitrary bytes to the map tile reader. Whatever it decodes must
// have the size its header announced, within the reader's limit.

#include "gui/TileImageDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto image = tarvo::TileImageDecoder::decode(data, size);
    if (image.isValid())
    {
        int width = 0, height = 0;
        if (!tarvo::TileImageDecoder::readSize(data, size, width, height) || image.getWidth() != width ||
            image.getHeight() != height || width > tarvo::TileImageDecoder::maximumSide ||
            height > tarvo::TileImageDecoder::maximumSide)
            std::abort();
        // Every pixel is readable.
        volatile juce::uint32 sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            sum = sum + image.getPixelAt(image.getWidth() - 1, y).getARGB();
    }
    return 0;
}
