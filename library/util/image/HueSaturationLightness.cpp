/*
 * Adjusts the saturation, hue and lightness of every pixel in place, one pixel at a time, through
 * forEachPixel and the pool. Saturation moves each channel away from or towards the pixel's
 * fixed-point intensity, the hue is then rotated through juce::Colour, and lightness last mixes
 * the channels towards white or black by an amount scaled with the pixel's alpha, moving that
 * alpha as well. RGB pixels count as opaque and get no alpha byte written.
 */
#include "util/image/ImageEffects.h"
#include "util/image/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace tarvo
{
namespace
{
// Fixed point with 1024 as 1.0: s = 1024 keeps the channel, 0 gives the grey. For c = 200, grey =
// 100 and s = 2048, the value is 307200, at least 256·1024, so 255.
uint8_t saturated(int channel, int grey, int64_t saturation)
{
    const auto value = (channel - grey) * saturation + grey * int64_t{1024};
    if (value < 0)
        return 0;
    if (value >= 256 * 1024)
        return 255;
    return static_cast<uint8_t>(value >> 10);
}

/** The amount E of the move towards white or black, scaled by the alpha. */
int lightnessAmount(float magnitude, int alpha)
{
    // For a magnitude of 50 at alpha 255 this is floor(127.5) = 127; at alpha 0 it is 0.
    const auto amount = std::floor(double{magnitude} * 255.0 / 100.0 * alpha / 255.0);
    return std::clamp(detail::truncateToInt(amount), 0, 255);
}

int movedAlpha(int amount, int alpha)
{
    // Amount 0 keeps the alpha (256·alpha >> 8); amount 255 gives 255.
    return amount + (((256 - (amount >> 7) - amount) * alpha) >> 8);
}
} // namespace

void hueSaturationLightness(juce::Image& image, float hue, float saturation, float lightness,
                            juce::ThreadPool* pool)
{
    // Above 100 the saturation is stretched threefold, so 150 becomes 250 and s = 2560; 100 gives
    // s = 1024, no change.
    const auto scaledSaturation = (saturation > 100.0f ? (saturation - 100.0f) * 3.0f + 100.0f : saturation);
    const int64_t s = detail::truncateToInt(double{scaledSaturation} * 1024.0 / 100.0);

    auto turn = double{hue} / 360.0;
    // A fraction of a turn in [0, 1): −90° gives 0.75; a non-finite hue gives 0, no rotation.
    turn = std::isfinite(turn) ? turn - std::floor(turn) : 0.0;
    const auto hueTurn = static_cast<float>(turn);

    detail::forEachPixel(
        image, pool,
        [=](uint8_t* pixel, auto stride)
        {
            constexpr bool hasAlpha = decltype(stride)::value == 4;
            const int alpha = hasAlpha ? pixel[3] : 255;
            // The three weights sum to 65536, so white stays 255.
            const int grey = (19595 * pixel[2] + 38470 * pixel[1] + 7471 * pixel[0]) >> 16;
            auto blue = saturated(pixel[0], grey, s);
            auto green = saturated(pixel[1], grey, s);
            auto red = saturated(pixel[2], grey, s);

            if (hueTurn != 0.0f)
            {
                const auto turned =
                    juce::Colour(red, green, blue, static_cast<uint8_t>(alpha)).withRotatedHue(hueTurn);
                red = turned.getRed();
                green = turned.getGreen();
                blue = turned.getBlue();
            }

            int newAlpha = alpha;
            if (lightness > 0.0f)
            {
                const auto e = lightnessAmount(lightness, alpha);
                // For e = 127 and c = 0 this gives 127·255 >> 8 = 126.
                const auto towardsWhite = [e](int c)
                { return std::min(255, (e * 255 + c * (255 - e)) >> 8); };
                blue = static_cast<uint8_t>(towardsWhite(blue));
                green = static_cast<uint8_t>(towardsWhite(green));
                red = static_cast<uint8_t>(towardsWhite(red));
                newAlpha = movedAlpha(e, alpha);
            }
            else if (lightness < 0.0f)
            {
                const auto e = lightnessAmount(-lightness, alpha);
                // e = 255 gives 0 for every channel.
                const auto towardsBlack = [e](int c) { return (c * (255 - e)) >> 8; };
                blue = static_cast<uint8_t>(towardsBlack(blue));
                green = static_cast<uint8_t>(towardsBlack(green));
                red = static_cast<uint8_t>(towardsBlack(red));
                newAlpha = movedAlpha(e, alpha);
            }

            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
            if constexpr (hasAlpha)
                pixel[3] = static_cast<uint8_t>(newAlpha);
        });
}
} // namespace tarvo
