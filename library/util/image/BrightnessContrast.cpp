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
int intensity(int blue, int green, int red)
{
    return (19595 * red + 38470 * green + 7471 * blue) >> 16;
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

        detail::forEachColour(image, pool,
                              [&table](int& blue, int& green, int& red) {
                                  blue = green = red =
                                      table[static_cast<size_t>(intensity(blue, green, red))];
                              });
        return;
    }

    for (int i = 0; i < 256; ++i)
    {
        const auto shift = channelShift(i, brightness, multiply, divide);
        for (int c = 0; c < 256; ++c)
            table[static_cast<size_t>(i * 256 + c)] = detail::clampToByte(c + shift);
    }

    detail::forEachColour(image, pool,
                          [&table](int& blue, int& green, int& red)
                          {
                              const auto* row = table.data() + intensity(blue, green, red) * 256;
                              blue = row[static_cast<size_t>(blue)];
                              green = row[static_cast<size_t>(green)];
                              red = row[static_cast<size_t>(red)];
                          });
}
} // namespace tarvo
