// The per-pixel colour effects. Where a channel's result depends on that
// channel alone it is looked up in a 256-entry table built per call.

#include "util/image/ImageEffects.h"
#include "util/image/PixelRows.h"

#include <array>
#include <cmath>

namespace tarvo
{
namespace
{
using ByteTable = std::array<uint8_t, 256>;

template <typename Formula> ByteTable makeTable(Formula&& formula)
{
    ByteTable table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = formula(c);
    return table;
}

void applyToColourChannels(juce::Image& image, const ByteTable& table, juce::ThreadPool* pool)
{
    detail::forEachPixel(image, pool,
                         [&table](uint8_t* pixel, auto)
                         {
                             pixel[0] = table[pixel[0]];
                             pixel[1] = table[pixel[1]];
                             pixel[2] = table[pixel[2]];
                         });
}

/** round(weight · c) for every byte c, as the grey value's terms. */
std::array<int, 256> roundedProducts(double weight)
{
    std::array<int, 256> products{};
    for (int c = 0; c < 256; ++c)
        products[static_cast<size_t>(c)] = static_cast<int>(weight * c + 0.5);
    return products;
}

/** Y = round(0.3·R) + round(0.59·G) + round(0.11·B), at most 255 with these weights. */
struct GreyValue
{
    std::array<int, 256> red = roundedProducts(0.3);
    std::array<int, 256> green = roundedProducts(0.59);
    std::array<int, 256> blue = roundedProducts(0.11);

    int operator()(const uint8_t* pixel) const { return red[pixel[2]] + green[pixel[1]] + blue[pixel[0]]; }
};
} // namespace

void invert(juce::Image& image, juce::ThreadPool* pool)
{
    detail::forEachPixel(image, pool,
                         [](uint8_t* pixel, auto)
                         {
                             pixel[0] = static_cast<uint8_t>(255 - pixel[0]);
                             pixel[1] = static_cast<uint8_t>(255 - pixel[1]);
                             pixel[2] = static_cast<uint8_t>(255 - pixel[2]);
                         });
}

void sepia(juce::Image& image, juce::ThreadPool* pool)
{
    detail::forEachPixel(image, pool,
                         [](uint8_t* pixel, auto)
                         {
                             const auto b = static_cast<float>(pixel[0]);
                             const auto g = static_cast<float>(pixel[1]);
                             const auto r = static_cast<float>(pixel[2]);
                             pixel[2] = detail::clampToByte(0.393f * r + 0.769f * g + 0.189f * b);
                             pixel[1] = detail::clampToByte(0.349f * r + 0.686f * g + 0.168f * b);
                             pixel[0] = detail::clampToByte(0.272f * r + 0.534f * g + 0.131f * b);
                         });
}

void blackAndWhite(juce::Image& image, juce::ThreadPool* pool)
{
    const GreyValue grey;
    detail::forEachPixel(image, pool,
                         [&grey](uint8_t* pixel, auto)
                         {
                             const auto y = detail::clampToByte(grey(pixel));
                             pixel[0] = pixel[1] = pixel[2] = y;
                         });
}

void gamma(juce::Image& image, float gammaValue, juce::ThreadPool* pool)
{
    const auto table = makeTable(
        [gammaValue](int c) { return detail::roundToByte(255.0 * std::pow(c / 255.0, double{gammaValue})); });
    applyToColourChannels(image, table, pool);
}

void contrast(juce::Image& image, float contrastValue, juce::ThreadPool* pool)
{
    const auto k = std::pow((double{contrastValue} + 100.0) / 100.0, 2.0);
    const auto table =
        makeTable([k](int c) { return detail::clampToByte(((c / 255.0 - 0.5) * k + 0.5) * 255.0); });
    applyToColourChannels(image, table, pool);
}

void fillColour(juce::Image& image, juce::Colour colour, juce::ThreadPool* pool)
{
    const uint8_t bytes[4] = {colour.getBlue(), colour.getGreen(), colour.getRed(), colour.getAlpha()};
    detail::forEachRow(image, pool,
                       [&bytes](uint8_t* row, int, int width, auto stride)
                       {
                           constexpr int pixelBytes = decltype(stride)::value;
                           for (int x = 0; x < width; ++x)
                               for (int i = 0; i < pixelBytes; ++i)
                                   row[x * pixelBytes + i] = bytes[i];
                       });
}

void gradientMap(juce::Image& image, const juce::ColourGradient& gradient, juce::ThreadPool* pool)
{
    const auto stops = gradient.getNumColours();
    if (stops == 0)
        return;

    // Positions before the first stop take its colour (the framework's lookup
    // would step in front of its list there).
    std::array<juce::Colour, 256> colours;
    for (int y = 0; y < 256; ++y)
    {
        const auto position = y / 256.0;
        colours[static_cast<size_t>(y)] = position <= gradient.getColourPosition(0)
                                              ? gradient.getColour(0)
                                              : gradient.getColourAtPosition(position);
    }

    const GreyValue grey;
    detail::forEachPixel(image, pool,
                         [&](uint8_t* pixel, auto)
                         {
                             const auto& mapped = colours[static_cast<size_t>(grey(pixel))];
                             pixel[0] = mapped.getBlue();
                             pixel[1] = mapped.getGreen();
                             pixel[2] = mapped.getRed();
                         });
}

void gradientMap(juce::Image& image, juce::Colour colour1, juce::Colour colour2, juce::ThreadPool* pool)
{
    juce::ColourGradient gradient;
    gradient.addColour(0.0, colour1);
    gradient.addColour(1.0, colour2);
    gradientMap(image, gradient, pool);
}
} // namespace tarvo
