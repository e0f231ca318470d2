// Feeds arbitrary bytes to the bitmap reader, as loading a damaged or hostile
// file would. Whatever it decodes must be within the size limit and survive
// being written and read again byte for byte. Inputs whose header claims a
// valid size above 2^20 pixels are skipped: a mutated size field makes them
// often, and each would cost a large allocation without reaching code that
// smaller images do not; sizes beyond the limit still go in.

#include "util/image/BMPImageFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
int64_t claimedPixels(const uint8_t* data, size_t size)
{
    if (size < 26)
        return 0;
    auto field = [data](size_t offset)
    {
        return static_cast<int32_t>(
            static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
            static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24);
    };
    return std::abs(int64_t{field(18)} * int64_t{field(22)});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto claimed = claimedPixels(data, size);
    if (claimed > (int64_t{1} << 20) && claimed <= tarvo::BMPImageFormat::maxPixels)
        return 0;

    tarvo::BMPImageFormat format;
    juce::MemoryInputStream input(data, size, false);
    const auto image = format.decodeImage(input);
    if (!image.isValid())
        return 0;

    if (int64_t{image.getWidth()} * image.getHeight() > tarvo::BMPImageFormat::maxPixels ||
        image.getWidth() < 1 || image.getHeight() < 1)
    {
        std::fprintf(stderr, "decoded %d x %d, beyond the limit\n", image.getWidth(), image.getHeight());
        std::abort();
    }

    const auto pixels = int64_t{image.getWidth()} * image.getHeight();
    juce::MemoryOutputStream written(static_cast<size_t>(54 + 4 * pixels));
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
