#pragma once

// Images built from and read back as the bytes stored in them: blue, green,
// red and (for ARGB) alpha, exactly as the effects see them.

#include <cstdint>
#include <juce_graphics/juce_graphics.h>
#include <ostream>
#include <vector>

namespace tarvo::test
{
struct Px
{
    int b = 0, g = 0, r = 0, a = 255;

    bool operator==(const Px& other) const
    {
        return b == other.b && g == other.g && r == other.r && a == other.a;
    }
    bool operator!=(const Px& other) const { return !(*this == other); }
};

inline void PrintTo(const Px& p, std::ostream* os)
{
    *os << "(b " << p.b << ", g " << p.g << ", r " << p.r << ", a " << p.a << ")";
}

/** Bytes of a pixel; an RGB pixel reads alpha as 255, a single-channel one its byte in every field. */
inline Px pixelAt(const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data(image, x, y, 1, 1);
    const auto* p = data.getPixelPointer(0, 0);
    switch (image.getFormat())
    {
    case juce::Image::ARGB:
        return {p[0], p[1], p[2], p[3]};
    case juce::Image::RGB:
        return {p[0], p[1], p[2], 255};
    default:
        return {p[0], p[0], p[0], p[0]};
    }
}

inline void setPixel(juce::Image& image, int x, int y, Px value)
{
    const juce::Image::BitmapData data(image, x, y, 1, 1, juce::Image::BitmapData::writeOnly);
    auto* p = data.getPixelPointer(0, 0);
    const int bytes[4] = {value.b, value.g, value.r, value.a};
    const int count =
        image.getFormat() == juce::Image::ARGB ? 4 : (image.getFormat() == juce::Image::RGB ? 3 : 1);
    for (int i = 0; i < count; ++i)
        p[i] = static_cast<uint8_t>(bytes[i]);
}

/** An image whose pixels, row by row from the top, are the given ones. */
inline juce::Image imageOf(juce::Image::PixelFormat format, int width, int height,
                           const std::vector<Px>& pixels)
{
    juce::Image image(format, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(image, x, y, pixels[static_cast<size_t>(y * width + x)]);
    return image;
}

inline juce::Image filledImage(juce::Image::PixelFormat format, int width, int height, Px value)
{
    return imageOf(format, width, height, std::vector<Px>(static_cast<size_t>(width * height), value));
}

/** Every pixel, row by row from the top. */
inline std::vector<Px> pixelsOf(const juce::Image& image)
{
    std::vector<Px> pixels;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back(pixelAt(image, x, y));
    return pixels;
}

/** Deterministic varied bytes; alpha stays at or above every colour byte,
    so the ARGB pixels are valid premultiplied ones. */
inline juce::Image patternImage(juce::Image::PixelFormat format, int width, int height, uint32_t seed = 1)
{
    juce::Image image(format, width, height, true);
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int a = format == juce::Image::ARGB ? 128 + next() / 2 : 255;
            setPixel(image, x, y, {next() * a / 255, next() * a / 255, next() * a / 255, a});
        }
    return image;
}
} // namespace tarvo::test
