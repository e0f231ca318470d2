// Each call builds the mode's table of f(A, B) for all 256 × 256 byte pairs,
// so the per-pixel work is three lookups and the weighted mix.

#include "util/image/ImageBlending.h"

#include "util/image/PixelRows.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tarvo
{
namespace
{
// Below 128 the destination selects a doubled multiply, otherwise a screen: a = 200, b = 100 gives
// 40000 / 255 = 156.
int overlay(int a, int b)
{
    return b < 128 ? 2 * a * b / 255 : 255 - 2 * (255 - a) * (255 - b) / 255;
}

int colorDodge(int a, int b)
{
    // b = 255 is handled first, as it would divide by zero; a = 100, b = 155 gives 25600 / 100 =
    // 256, capped to 255.
    return b == 255 ? 255 : std::min(255, (a << 8) / (255 - b));
}

int colorBurn(int a, int b)
{
    // b = 0 is handled first, as it would divide by zero.
    return b == 0 ? 0 : std::max(0, 255 - ((255 - a) << 8) / b);
}

int linearDodge(int a, int b)
{
    return std::min(255, a + b);
}

int linearBurn(int a, int b)
{
    return a + b < 255 ? 0 : a + b - 255;
}

int vividLight(int a, int b)
{
    // The destination is doubled into 0..254 for both halves, choosing colour burn below 128 and
    // colour dodge above.
    return b < 128 ? colorBurn(a, 2 * b) : colorDodge(a, 2 * (b - 128));
}

int reflect(int a, int b)
{
    return b == 255 ? 255 : std::min(255, a * a / (255 - b));
}

int softLight(int a, int b)
{
    // The source is halved and lifted into 64..191 before an overlay-like mix chosen by b; the
    // result is truncated.
    const double lifted = (a >> 1) + 64;
    const double value =
        b < 128 ? 2.0 * lifted * b / 255.0 : 255.0 - 2.0 * (255.0 - lifted) * (255 - b) / 255.0;
    return static_cast<int>(value);
}

// a is the source byte and b the destination byte; makeBlendTable clamps whatever this returns.
int blend(BlendMode mode, int a, int b)
{
    switch (mode)
    {
    case BlendMode::normal:
        return a;
    case BlendMode::lighten:
        return std::max(a, b);
    case BlendMode::darken:
        return std::min(a, b);
    case BlendMode::multiply:
        return a * b / 255;
    case BlendMode::average:
        return (a + b) / 2;
    case BlendMode::add:
    case BlendMode::linearDodge:
        return linearDodge(a, b);
    case BlendMode::subtract:
    case BlendMode::linearBurn:
        return linearBurn(a, b);
    case BlendMode::difference:
        return std::abs(a - b);
    case BlendMode::negation:
        return 255 - std::abs(255 - a - b);
    case BlendMode::screen:
        return 255 - (((255 - a) * (255 - b)) >> 8);
    case BlendMode::exclusion:
        return a + b - 2 * a * b / 255;
    case BlendMode::overlay:
        return overlay(a, b);
    case BlendMode::softLight:
        return softLight(a, b);
    case BlendMode::hardLight:
        // Overlay with the two roles swapped.
        return overlay(b, a);
    case BlendMode::colorDodge:
        return colorDodge(a, b);
    case BlendMode::colorBurn:
        return colorBurn(a, b);
    case BlendMode::linearLight:
        return b < 128 ? linearBurn(a, 2 * b) : linearDodge(a, 2 * (b - 128));
    case BlendMode::vividLight:
        return vividLight(a, b);
    case BlendMode::pinLight:
        return b < 128 ? std::min(a, 2 * b) : std::max(a, 2 * (b - 128));
    case BlendMode::hardMix:
        // Vivid light thresholded at 128, so every channel becomes 0 or 255.
        return vividLight(a, b) < 128 ? 0 : 255;
    case BlendMode::reflect:
        return reflect(a, b);
    case BlendMode::glow:
        // Reflect with the two roles swapped.
        return reflect(b, a);
    case BlendMode::phoenix:
        return std::min(a, b) - std::max(a, b) + 255;
    }
    return b; // not a mode: the destination stays
}

/** f(A, B) for every byte pair, at [A·256 + B]. */
std::vector<uint8_t> makeBlendTable(BlendMode mode)
{
    // 65536 bytes per call, rebuilt on every blend.
    std::vector<uint8_t> table(256 * 256);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            table[static_cast<size_t>(a * 256 + b)] = detail::clampToByte(blend(mode, a, b));
    return table;
}

/** Mixes the blended source channels over one destination pixel; weight is
    the source's alpha × opacity / 255. */
template <int destinationBytes>
void mixPixel(uint8_t* destination, const uint8_t* sourceChannels, float weight, const uint8_t* table)
{
    // RGB destinations count as opaque.
    const int destinationAlpha = destinationBytes == 4 ? destination[3] : 255;
    if (destinationAlpha == 255)
    {
        // Opaque destination: a straight mix, e.g. blended 200, b 100 at weight 0.5 gives 150.
        for (int c = 0; c < 3; ++c)
        {
            const auto b = destination[c];
            const float blended = table[sourceChannels[c] * 256 + b];
            destination[c] = detail::clampToByte(blended * weight + b * (1.0f - weight));
        }
        return;
    }
    if (weight == 0.0f && destinationAlpha != 0)
        return; // (B·u) / u, which rounding could otherwise pull below B
    // Otherwise the blended colour is laid over the destination's weighted colour and divided by
    // the combined alpha v; u = 0.5, weight 0.5, blended 200, b 100 give v = 0.75 and about 166.7.
    // The alpha byte itself is not written.
    const float u = destinationAlpha / 255.0f;
    const float v = (1.0f - weight) * u + weight;
    for (int c = 0; c < 3; ++c)
    {
        const auto b = destination[c];
        const float blended = table[sourceChannels[c] * 256 + b];
        destination[c] =
            v == 0.0f ? 0 : detail::clampToByte((blended * weight + b * u * (1.0f - weight)) / v);
    }
}
} // namespace

void blendImage(juce::Image& destination, const juce::Image& source, BlendMode mode, float opacity,
                juce::Point<int> position, juce::ThreadPool* pool)
{
    if (!detail::hasEffectFormat(destination) || !source.isValid())
        return;

    // A source of another format is converted; one that shares the
    // destination's pixels is copied, so that no row reads pixels that
    // another row has already blended.
    juce::Image converted = source;
    if (source.getFormat() != destination.getFormat())
        converted = source.convertedToFormat(destination.getFormat());
    else if (source.getPixelData() == destination.getPixelData())
        converted = source.createCopy();

    // The covered rectangle, in 64-bit so that position plus size cannot overflow int. Position
    // (−10, 5) with a 30 × 20 source on a 100 × 100 destination covers columns 0..20 and rows
    // 5..25.
    const auto left = std::max<int64_t>(0, position.x);
    const auto top = std::max<int64_t>(0, position.y);
    const auto right = std::min<int64_t>(destination.getWidth(), int64_t{position.x} + converted.getWidth());
    const auto bottom =
        std::min<int64_t>(destination.getHeight(), int64_t{position.y} + converted.getHeight());
    if (left >= right || top >= bottom)
        return;

    // The table is built only once the covered area is known not to be empty.
    const auto table = makeBlendTable(mode);
    const juce::Image::BitmapData target(destination, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from(converted, juce::Image::BitmapData::readOnly);
    const bool argb = destination.getFormat() == juce::Image::ARGB;
    const int firstColumn = static_cast<int>(left);
    const int lastColumn = static_cast<int>(right);

    // Rows run in parallel with a grain of one; each writes only its own pixels.
    parallelFor(static_cast<int>(top), static_cast<int>(bottom), 1, detail::poolFor(destination, pool),
                [&](int y)
                {
                    for (int x = firstColumn; x < lastColumn; ++x)
                    {
                        // The clipping keeps these source coordinates inside the source.
                        const auto* sourcePixel = from.getPixelPointer(x - position.x, y - position.y);
                        auto* pixel = target.getPixelPointer(x, y);
                        // Per-pixel weight from the source's alpha; an RGB source has none, so the
                        // opacity alone weights it.
                        if (argb)
                            mixPixel<4>(pixel, sourcePixel, sourcePixel[3] * opacity / 255.0f, table.data());
                        else
                            mixPixel<3>(pixel, sourcePixel, opacity, table.data());
                    }
                });
}

// Every pixel gets the same three source bytes and the colour's alpha as weight; there is no
// opacity and no clipping.
void blendColour(juce::Image& destination, BlendMode mode, juce::Colour colour, juce::ThreadPool* pool)
{
    if (!detail::hasEffectFormat(destination))
        return;

    const auto table = makeBlendTable(mode);
    const uint8_t channels[3] = {colour.getBlue(), colour.getGreen(), colour.getRed()};
    const float weight = colour.getAlpha() / 255.0f;
    detail::forEachPixel(destination, pool,
                         [&](uint8_t* pixel, auto stride)
                         { mixPixel<decltype(stride)::value>(pixel, channels, weight, table.data()); });
}
} // namespace tarvo
