// soften and sharpen: each output pixel from the 3 × 3 neighbourhood of the
// source, with pixels beyond the edges taken from the nearest edge pixel.
// The result is written into a new image that then replaces the source.

#include "util/image/ImageEffects.h"
#include "util/image/PixelRows.h"

#include <algorithm>

namespace tarvo
{
namespace
{
/** The three rows around y and the three columns around x, edges repeated. */
struct Neighbourhood
{
    const uint8_t* above;
    const uint8_t* centre;
    const uint8_t* below;
    int left, middle, right; // byte offsets within a row
};

/** channelFunction(const Neighbourhood&, channel) gives the channel's new value. */
template <typename ChannelFunction>
void filterNeighbourhoods(juce::Image& image, juce::ThreadPool* pool, ChannelFunction&& channelFunction)
{
    if (!detail::hasEffectFormat(image))
        return;

    juce::Image result(image.getFormat(), image.getWidth(), image.getHeight(), false);
    {
        const juce::Image::BitmapData source(image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target(result, juce::Image::BitmapData::writeOnly);
        const int width = source.width;
        const int height = source.height;
        const int bytes = source.pixelStride;
        const bool argb = image.getFormat() == juce::Image::ARGB;

        parallelFor(0, height, 1, detail::poolFor(image, pool),
                    [&](int y)
                    {
                        Neighbourhood n{source.getLinePointer(std::max(y - 1, 0)),
                                        source.getLinePointer(y),
                                        source.getLinePointer(std::min(y + 1, height - 1)),
                                        0,
                                        0,
                                        0};
                        auto* out = target.getLinePointer(y);
                        for (int x = 0; x < width; ++x)
                        {
                            n.left = std::max(x - 1, 0) * bytes;
                            n.middle = x * bytes;
                            n.right = std::min(x + 1, width - 1) * bytes;
                            auto* pixel = out + n.middle;
                            for (int c = 0; c < 3; ++c)
                                pixel[c] = channelFunction(n, c);
                            if (argb)
                                pixel[3] = n.centre[n.middle + 3];
                        }
                    });
    }
    image = result;
}
} // namespace

void soften(juce::Image& image, juce::ThreadPool* pool)
{
    filterNeighbourhoods(image, pool,
                         [](const Neighbourhood& n, int c)
                         {
                             int sum = 0;
                             for (const auto* row : {n.above, n.centre, n.below})
                                 sum += row[n.left + c] + row[n.middle + c] + row[n.right + c];
                             return static_cast<uint8_t>(sum / 9);
                         });
}

void sharpen(juce::Image& image, juce::ThreadPool* pool)
{
    filterNeighbourhoods(image, pool,
                         [](const Neighbourhood& n, int c)
                         {
                             const int value = 5 * n.centre[n.middle + c] - n.centre[n.left + c] -
                                               n.centre[n.right + c] - n.above[n.middle + c] -
                                               n.below[n.middle + c];
                             return detail::clampToByte(value);
                         });
}
} // namespace tarvo
