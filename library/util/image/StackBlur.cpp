// The stack blur: every output pixel is a triangle-weighted mean of the 2·r + 1
// pixels around it, kept as running sums over a ring ("stack") of those
// pixels, first along the rows and then along the columns. The division by
// the total weight (r + 1)² is a multiplication and a shift from the
// algorithm's standard tables.

#include "util/image/ImageEffects.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarvo
{
namespace
{
constexpr int smallestRadius = 2;
constexpr int largestRadius = 254;

struct Divider
{
    uint32_t multiplier;
    uint32_t shift;
};

/** For each radius r: shift = 9 + floor(log2((r + 1)²)) and multiplier =
    ceil(2^shift / (r + 1)²), which are the published table's entries. */
constexpr std::array<Divider, 255> makeDividers()
{
    std::array<Divider, 255> dividers{};
    for (uint32_t r = 0; r < 255; ++r)
    {
        const uint64_t weight = uint64_t{r + 1} * (r + 1);
        uint32_t log2 = 0;
        while ((uint64_t{2} << log2) <= weight)
            ++log2;
        const uint32_t shift = 9 + log2;
        const uint64_t scale = uint64_t{1} << shift;
        dividers[r] = {static_cast<uint32_t>((scale + weight - 1) / weight), shift};
    }
    return dividers;
}

constexpr auto dividers = makeDividers();

/** Blurs count pixels of channels bytes each, step bytes apart, in place;
    stack holds (2·radius + 1)·channels bytes. Reads always run ahead of the
    pixel being written, so the line can be blurred in place. */
template <int channels> void blurLine(uint8_t* line, int count, ptrdiff_t step, int radius, uint8_t* stack)
{
    const int last = count - 1;
    const int span = 2 * radius + 1;
    const auto [multiplier, shift] = dividers[static_cast<size_t>(radius)];

    // At most 255·(r + 1)² < 2^24; only the product with the multiplier needs 64 bits.
    uint32_t sum[channels] = {};
    uint32_t sumIn[channels] = {};
    uint32_t sumOut[channels] = {};

    // The left half and the centre: the first pixel, repeated beyond the edge.
    const uint8_t* source = line;
    for (int i = 0; i <= radius; ++i)
    {
        auto* slot = stack + i * channels;
        for (int c = 0; c < channels; ++c)
        {
            slot[c] = source[c];
            sum[c] += source[c] * uint32_t(i + 1);
            sumOut[c] += source[c];
        }
    }
    // The right half, the last pixel repeated beyond the edge.
    for (int i = 1; i <= radius; ++i)
    {
        if (i <= last)
            source += step;
        auto* slot = stack + (i + radius) * channels;
        for (int c = 0; c < channels; ++c)
        {
            slot[c] = source[c];
            sum[c] += source[c] * uint32_t(radius + 1 - i);
            sumIn[c] += source[c];
        }
    }

    int stackPointer = radius;
    int sourceIndex = std::min(radius, last);
    source = line + sourceIndex * step;
    uint8_t* target = line;
    for (int x = 0; x < count; ++x)
    {
        for (int c = 0; c < channels; ++c)
            target[c] = static_cast<uint8_t>((uint64_t{sum[c]} * multiplier) >> shift);
        target += step;

        for (int c = 0; c < channels; ++c)
            sum[c] -= sumOut[c];

        int stackStart = stackPointer + span - radius;
        if (stackStart >= span)
            stackStart -= span;
        auto* slot = stack + stackStart * channels;
        for (int c = 0; c < channels; ++c)
            sumOut[c] -= slot[c];

        if (sourceIndex < last)
        {
            source += step;
            ++sourceIndex;
        }
        for (int c = 0; c < channels; ++c)
        {
            slot[c] = source[c];
            sumIn[c] += source[c];
            sum[c] += sumIn[c];
        }

        if (++stackPointer >= span)
            stackPointer = 0;
        slot = stack + stackPointer * channels;
        for (int c = 0; c < channels; ++c)
        {
            sumOut[c] += slot[c];
            sumIn[c] -= slot[c];
        }
    }
}

/** Bytes of a block of neighbouring pixels that the vertical pass blurs
    together: one cache line, so that walking down the columns reads whole
    lines. Each byte is blurred on its own, so a block of k pixels is simply
    a pixel of k·channels channels. */
constexpr int blockBytes = 64;

template <int channels> void blurImage(const juce::Image::BitmapData& data, int radius)
{
    constexpr int blockPixels = blockBytes / channels;
    constexpr int blockChannels = blockPixels * channels;
    std::vector<uint8_t> stack(static_cast<size_t>((2 * radius + 1) * blockChannels));

    for (int y = 0; y < data.height; ++y)
        blurLine<channels>(data.getLinePointer(y), data.width, data.pixelStride, radius, stack.data());

    int x = 0;
    for (; x + blockPixels <= data.width; x += blockPixels)
        blurLine<blockChannels>(data.getPixelPointer(x, 0), data.height, data.lineStride, radius,
                                stack.data());
    for (; x < data.width; ++x)
        blurLine<channels>(data.getPixelPointer(x, 0), data.height, data.lineStride, radius, stack.data());
}
} // namespace

void stackBlur(juce::Image& image, int radius)
{
    if (!image.isValid())
        return;
    radius = std::clamp(radius, smallestRadius, largestRadius);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    switch (image.getFormat())
    {
    case juce::Image::ARGB:
        blurImage<4>(data, radius);
        break;
    case juce::Image::RGB:
        blurImage<3>(data, radius);
        break;
    case juce::Image::SingleChannel:
        blurImage<1>(data, radius);
        break;
    case juce::Image::UnknownFormat:
        break;
    }
}
} // namespace tarvo
