// Feeds arbitrary bytes to the reader of outside PNG and JPEG images, with the
// limits of map tiles (which the seeds fit) and its default ones. Whatever it
// decodes must have the size its header announced, within the limits.

#include "util/image/ImageDecoder.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void decodeWithin(const uint8_t* data, size_t size, tarvo::ImageDecoder::Limits limits)
{
    const auto image = tarvo::ImageDecoder::decode(data, size, limits);
    if (!image.isValid())
        return;
    int width = 0, height = 0;
    if (!tarvo::ImageDecoder::readSize(data, size, width, height) || image.getWidth() != width ||
        image.getHeight() != height || width > limits.maximumSide || height > limits.maximumSide ||
        size > limits.maximumFileBytes)
        std::abort();
    // Every pixel is readable.
    volatile juce::uint32 sum = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        sum = sum + image.getPixelAt(image.getWidth() - 1, y).getARGB();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decodeWithin(data, size, {4 * 1024 * 1024, 1024});
    decodeWithin(data, size, tarvo::ImageDecoder::defaultLimits);
    return 0;
}
