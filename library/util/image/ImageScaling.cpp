/*
 * Makes a resized copy of an image: the pixel size of the source's format picks the channel count,
 * resizePixels filters the bytes straight from one bitmap into the new one, and for ARGB results
 * each colour byte is then lowered to its alpha. The factor overload rounds each scaled side and
 * hands over to the size overload, which rejects a side that rounds below 1.
 */
#include "util/image/ImageScaling.h"

#include "util/image/PixelResizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo
{
namespace
{
int bytesPerPixel(juce::Image::PixelFormat format)
{
    switch (format)
    {
    case juce::Image::ARGB:
        return 4;
    case juce::Image::RGB:
        return 3;
    case juce::Image::SingleChannel:
        return 1;
    case juce::Image::UnknownFormat:
        break;
    }
    return 0;
}

/** The cubic kernel overshoots at hard edges; a premultiplied colour above
    its alpha would brighten whatever the image is drawn over. */
void limitColoursToAlpha(const juce::Image::BitmapData& data)
{
    for (int y = 0; y < data.height; ++y)
    {
        auto* pixel = data.getLinePointer(y);
        for (int x = 0; x < data.width; ++x, pixel += 4)
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::min(pixel[c], pixel[3]);
    }
}

/** floor(value + 0.5) when that is a usable side length, else 0. */
int roundedSide(double value)
{
    const auto rounded = std::floor(value + 0.5);
    // The negated test also rejects NaN and infinities; with 100 pixels times 0.004, rounded is 0,
    // so the side is 0 and scaledImage returns the invalid image.
    if (!(rounded >= 1.0 && rounded <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(rounded);
}
} // namespace

juce::Image scaledImage(const juce::Image& source, int newWidth, int newHeight)
{
    const auto channels = source.isValid() ? bytesPerPixel(source.getFormat()) : 0;
    if (channels == 0 || newWidth < 1 || newHeight < 1)
        return {};

    juce::Image result(source.getFormat(), newWidth, newHeight, true);
    {
        // The bitmap views live in this block so they are released before result is returned.
        const juce::Image::BitmapData from(source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to(result, juce::Image::BitmapData::writeOnly);
        if (!detail::resizePixels(from.data, from.width, from.height, from.lineStride, to.data, to.width,
                                  to.height, to.lineStride, channels))
            return {};
        if (channels == 4)
            limitColoursToAlpha(to);
    }
    return result;
}

juce::Image scaledImage(const juce::Image& source, double scaleFactor)
{
    if (!source.isValid())
        return {};
    return scaledImage(source, roundedSide(source.getWidth() * scaleFactor),
                       roundedSide(source.getHeight() * scaleFactor));
}
} // namespace tarvo
