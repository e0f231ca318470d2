#pragma once

// Helpers shared by the image effects: row loops over ARGB and RGB images
// and the byte conversions the effects round with.

#include "util/image/ParallelFor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <juce_graphics/juce_graphics.h>
#include <type_traits>

namespace tarvo::detail
{
/** Images with a side of at least this many pixels spread their rows over the pool. */
constexpr int smallestParallelSide = 256;

inline juce::ThreadPool* poolFor(const juce::Image& image, juce::ThreadPool* pool)
{
    const bool large = image.getWidth() >= smallestParallelSide || image.getHeight() >= smallestParallelSide;
    return large ? pool : nullptr;
}

/** Limits to 0..255 and truncates; NaN gives 0. */
inline uint8_t clampToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(value);
}

inline uint8_t clampToByte(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(value);
}

inline uint8_t clampToByte(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

/** Adds 0.5, limits to 0..255 and truncates; NaN gives 0. */
inline uint8_t roundToByte(float value)
{
    return clampToByte(value + 0.5f);
}

inline uint8_t roundToByte(double value)
{
    return clampToByte(value + 0.5);
}

/** Truncates towards zero into int's range; NaN gives 0. */
inline int truncateToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

/** Bytes per pixel as a type, so that row loops are compiled for each. */
template <int bytes> using PixelStride = std::integral_constant<int, bytes>;

inline bool hasEffectFormat(const juce::Image& image)
{
    return image.isValid() &&
           (image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB);
}

/** Rows per band that a thread takes at a time: about 32 kB of pixels. */
inline int rowsPerBand(const juce::Image::BitmapData& data)
{
    return std::max(1, 32768 / std::max(1, data.width * data.pixelStride));
}

/** Calls rowFunction(row, y, width, PixelStride<4 or 3>) for every row of an
    ARGB or RGB image, sharing bands of rows with the pool for large images
    (see shareRows); other formats are left alone. Each row is handed to one
    thread only. */
template <typename RowFunction>
void forEachRow(juce::Image& image, juce::ThreadPool* pool, RowFunction&& rowFunction)
{
    if (!hasEffectFormat(image))
        return;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const bool argb = image.getFormat() == juce::Image::ARGB;
    shareRows(data.height, rowsPerBand(data), poolFor(image, pool),
              [&](int first, int end)
              {
                  for (int y = first; y < end; ++y)
                  {
                      auto* row = data.getLinePointer(y);
                      if (argb)
                          rowFunction(row, y, data.width, PixelStride<4>{});
                      else
                          rowFunction(row, y, data.width, PixelStride<3>{});
                  }
              });
}

/** Calls pixelFunction(pixel, PixelStride<4 or 3>) for every pixel; byte 0
    is blue, 1 green, 2 red and, with a stride of 4, 3 alpha. */
template <typename PixelFunction>
void forEachPixel(juce::Image& image, juce::ThreadPool* pool, PixelFunction&& pixelFunction)
{
    forEachRow(image, pool,
               [&](uint8_t* row, int, int width, auto stride)
               {
                   constexpr int bytes = decltype(stride)::value;
                   for (int x = 0; x < width; ++x)
                       pixelFunction(row + x * bytes, stride);
               });
}
/** Calls colourFunction(blue, green, red) with int references for each of
    the row's width pixels and stores the changed channels; alpha stays. ARGB
    pixels are read and written as whole 32-bit values (0xAARRGGBB, the
    framework's native pixel), which lets the compiler vectorise the loop. */
template <int bytes, typename ColourFunction>
void forEachColourOfRow(uint8_t* row, int width, PixelStride<bytes>, ColourFunction&& colourFunction)
{
    if constexpr (bytes == 4)
    {
        for (int x = 0; x < width; ++x)
        {
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * x, 4);
            int blue = static_cast<int>(pixel & 0xff);
            int green = static_cast<int>((pixel >> 8) & 0xff);
            int red = static_cast<int>((pixel >> 16) & 0xff);
            colourFunction(blue, green, red);
            pixel = (pixel & 0xff000000u) | static_cast<uint32_t>(red) << 16 |
                    static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
            std::memcpy(row + 4 * x, &pixel, 4);
        }
    }
    else
    {
        for (int x = 0; x < width; ++x)
        {
            auto* pixel = row + 3 * x;
            int blue = pixel[0], green = pixel[1], red = pixel[2];
            colourFunction(blue, green, red);
            pixel[0] = static_cast<uint8_t>(blue);
            pixel[1] = static_cast<uint8_t>(green);
            pixel[2] = static_cast<uint8_t>(red);
        }
    }
}

/** Calls colourFunction(blue, green, red) with int references for every
    pixel of the image and stores the changed channels; alpha stays. */
template <typename ColourFunction>
void forEachColour(juce::Image& image, juce::ThreadPool* pool, ColourFunction&& colourFunction)
{
    forEachRow(image, pool,
               [&](uint8_t* row, int, int width, auto stride)
               { forEachColourOfRow(row, width, stride, colourFunction); });
}

/** forEachColour for effects with a whole-row kernel for ARGB rows:
    argbKernel(row, width) does the pixels from the row's start and returns
    how many; colourFunction does the rest, and RGB rows. */
template <typename ArgbKernel, typename ColourFunction>
void forEachColourWithKernel(juce::Image& image, juce::ThreadPool* pool, ArgbKernel&& argbKernel,
                             ColourFunction&& colourFunction)
{
    forEachRow(image, pool,
               [&](uint8_t* row, int, int width, auto stride)
               {
                   constexpr int bytes = decltype(stride)::value;
                   int done = 0;
                   if constexpr (bytes == 4)
                       done = argbKernel(row, width);
                   forEachColourOfRow(row + bytes * done, width - done, stride, colourFunction);
               });
}
} // namespace tarvo::detail
