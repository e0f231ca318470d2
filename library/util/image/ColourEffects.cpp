// The per-pixel colour effects. Where a channel's result depends on that
// channel alone it is looked up in a 256-entry table built per call.

#include "util/image/ImageEffects.h"
#include "util/image/PixelKernels.h"
#include "util/image/PixelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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
    detail::forEachColour(image, pool,
                          [&table](int& blue, int& green, int& red)
                          {
                              blue = table[static_cast<size_t>(blue)];
                              green = table[static_cast<size_t>(green)];
                              red = table[static_cast<size_t>(red)];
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

    int operator()(int b, int g, int r) const
    {
        return red[static_cast<size_t>(r)] + green[static_cast<size_t>(g)] + blue[static_cast<size_t>(b)];
    }
};
} // namespace

void invert(juce::Image& image, juce::ThreadPool* pool)
{
    // Every colour byte flipped, alpha kept: one exclusive or per pixel (per
    // byte for RGB), which the compiler vectorises. That is as much work as
    // reading and writing the image, so more threads would only contend for
    // memory: the pool is not used.
    static_cast<void>(pool);
    detail::forEachRow(image, nullptr,
                       [](uint8_t* row, int, int width, auto stride)
                       {
                           if constexpr (decltype(stride)::value == 4)
                           {
                               for (int x = 0; x < width; ++x)
                               {
                                   uint32_t pixel;
                                   std::memcpy(&pixel, row + 4 * x, 4);
                                   pixel ^= 0x00ffffffu;
                                   std::memcpy(row + 4 * x, &pixel, 4);
                               }
                           }
                           else
                           {
                               for (int i = 0; i < 3 * width; ++i)
                                   row[i] = static_cast<uint8_t>(row[i] ^ 0xff);
                           }
                       });
}

void sepia(juce::Image& image, juce::ThreadPool* pool)
{
    // The weighted sums in thousandths, in float: exact, since they stay
    // below 2^24. Multiplied by 0.001f and truncated they divide exactly by
    // 1000 for every sum these weights reach (0..344505, checked one by one).
    // ARGB rows go eight pixels at a time where the processor allows.
    detail::forEachColourWithKernel(image, pool, detail::sepiaArgb,
                                    [](int& blue, int& green, int& red)
                                    {
                                        const auto r = static_cast<float>(red);
                                        const auto g = static_cast<float>(green);
                                        const auto b = static_cast<float>(blue);
                                        const auto thousandths = [](float sum)
                                        { return static_cast<int>(std::min(255.0f, sum * 0.001f)); };
                                        red = thousandths(393.0f * r + 769.0f * g + 189.0f * b);
                                        green = thousandths(349.0f * r + 686.0f * g + 168.0f * b);
                                        blue = thousandths(272.0f * r + 534.0f * g + 131.0f * b);
                                    });
}

void blackAndWhite(juce::Image& image, juce::ThreadPool* pool)
{
    const GreyValue grey;
    detail::forEachColour(image, pool,
                          [&grey](int& blue, int& green, int& red)
                          { blue = green = red = std::min(255, grey(blue, green, red)); });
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
    // Only writes, as fast as memory takes them: the pool is not used.
    static_cast<void>(pool);
    detail::forEachRow(image, nullptr,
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
    detail::forEachColour(image, pool,
                          [&](int& blue, int& green, int& red)
                          {
                              const auto& mapped = colours[static_cast<size_t>(grey(blue, green, red))];
                              blue = mapped.getBlue();
                              green = mapped.getGreen();
                              red = mapped.getRed();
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
