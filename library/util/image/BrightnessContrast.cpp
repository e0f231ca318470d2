// Brightness and contrast through one table of 256 × 256 bytes, indexed by
// the pixel's intensity and the channel's value, so that the per-pixel work
// is an intensity and three lookups.

#include "util/image/ImageEffects.h"
#include "util/image/PixelRows.h"

#include <algorithm>
#include <vector>

namespace tarvo
{
namespace
{
int intensity(const uint8_t* pixel)
{
    return (19595 * pixel[2] + 38470 * pixel[1] + 7471 * pixel[0]) >> 16;
}

/** The shift of a channel at intensity i, truncated; limited to ±512, beyond
    which every channel saturates anyway. */
int channelShift(int i, double brightness, double multiply, double divide)
{
    const auto shift = divide == 100.0 ? (i - 127) * multiply / divide + 127 - i + brightness
                                       : (i - 127 + brightness) * multiply / divide + 127 - i;
    return std::clamp(detail::truncateToInt(shift), -512, 512);
}
} // namespace

void brightnessContrast(juce::Image& image, float brightness, float contrastValue, juce::ThreadPool* pool)
{
    if (!detail::hasEffectFormat(image))
        return;

    double multiply = 1.0;
    double divide = 1.0;
    if (contrastValue < 0.0f)
    {
        multiply = double{contrastValue} + 100.0;
        divide = 100.0;
    }
    else if (contrastValue > 0.0f)
    {
        multiply = 100.0;
        divide = 100.0 - double{contrastValue};
    }

    std::vector<uint8_t> table(256 * 256);
    if (divide == 0.0)
    {
        // Full contrast: the intensity plus the brightness is thresholded.
        for (int i = 0; i < 256; ++i)
            table[static_cast<size_t>(i)] = i + double{brightness} < 128.0 ? 0 : 255;

        detail::forEachPixel(image, pool,
                             [&table](uint8_t* pixel, auto) {
                                 pixel[0] = pixel[1] = pixel[2] =
                                     table[static_cast<size_t>(intensity(pixel))];
                             });
        return;
    }

    for (int i = 0; i < 256; ++i)
    {
        const auto shift = channelShift(i, brightness, multiply, divide);
        for (int c = 0; c < 256; ++c)
            table[static_cast<size_t>(i * 256 + c)] = detail::clampToByte(c + shift);
    }

    detail::forEachPixel(image, pool,
                         [&table](uint8_t* pixel, auto)
                         {
                             const auto* row = table.data() + intensity(pixel) * 256;
                             pixel[0] = row[pixel[0]];
                             pixel[1] = row[pixel[1]];
                             pixel[2] = row[pixel[2]];
                         });
}
} // namespace tarvo
