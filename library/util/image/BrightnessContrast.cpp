// Brightness and contrast. Their table of 256 × 256 bytes, indexed by the
// pixel's intensity and the channel's value, holds clamp(c + shift) in row
// i, with one shift per intensity: so the per-pixel work is an intensity, a
// lookup of its shift and three additions limited to 0..255, which runs
// eight pixels at a time where the processor allows.

#include "util/image/ImageEffects.h"
#include "util/image/PixelKernels.h"
#include "util/image/PixelRows.h"

#include <algorithm>
#include <cstdint>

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

    if (divide == 0.0)
    {
        // Full contrast: the intensity plus the brightness is thresholded, at
        // the first intensity that reaches 128 with it (256: none does).
        int threshold = 0;
        while (threshold < 256 && threshold + double{brightness} < 128.0)
            ++threshold;
        detail::forEachColourWithKernel(
            image, pool,
            [threshold](uint8_t* row, int width)
            { return detail::thresholdIntensityArgb(row, width, threshold); },
            [threshold](int& blue, int& green, int& red)
            { blue = green = red = intensity(blue, green, red) >= threshold ? 255 : 0; });
        return;
    }

    // Row i of the 256 × 256 table is clamp(c + shift(i)) for each channel
    // value c: the shift per intensity is all of it that is kept.
    int32_t shifts[256];
    for (int i = 0; i < 256; ++i)
        shifts[i] = channelShift(i, brightness, multiply, divide);

    detail::forEachColourWithKernel(
        image, pool,
        [&shifts](uint8_t* row, int width) { return detail::shiftByIntensityArgb(row, width, shifts); },
        [&shifts](int& blue, int& green, int& red)
        {
            const auto shift = shifts[intensity(blue, green, red)];
            blue = detail::clampToByte(blue + shift);
            green = detail::clampToByte(green + shift);
            red = detail::clampToByte(red + shift);
        });
}
} // namespace tarvo
