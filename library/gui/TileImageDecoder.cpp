#include "gui/TileImageDecoder.h"

#include <cstring>
#include <png.h>
#include <vector>

namespace tarvo
{
namespace
{
using Bytes = const juce::uint8*;

int bigEndian16(Bytes p)
{
    return (p[0] << 8) | p[1];
}

juce::int64 bigEndian32(Bytes p)
{
    return (static_cast<juce::int64>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool readPngSize(Bytes data, size_t size, int& width, int& height)
{
    static const juce::uint8 signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (size < 24 || std::memcmp(data, signature, sizeof(signature)) != 0 ||
        std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    const auto w = bigEndian32(data + 16);
    const auto h = bigEndian32(data + 20);
    if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

/** libpng's simplified reader, which reports a damaged file as a failure.
    The framework's own PNG reader is not used for outside data: with the
    system's libpng its error handler jumps into a finished stack frame, so a
    damaged file crashes it. */
juce::Image decodePng(const void* data, size_t size)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0)
        return {};
    png.format = PNG_FORMAT_BGRA;
    const auto width = static_cast<int>(png.width);
    const auto height = static_cast<int>(png.height);
    std::vector<juce::uint8> pixels(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free(&png);
        return {};
    }

    juce::Image image(juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    const juce::uint8* source = pixels.data();
    for (int y = 0; y < height; ++y)
    {
        auto* row = bitmap.getLinePointer(y);
        for (int x = 0; x < width; ++x, source += 4)
        {
            juce::PixelARGB pixel(source[3], source[2], source[1], source[0]);
            pixel.premultiply();
            reinterpret_cast<juce::PixelARGB*>(row)[x] = pixel;
        }
    }
    return image;
}

/** A JPEG cut short still decodes, grey below the cut: one without its end
    marker near the end is refused, so the tile is fetched again. */
bool hasJpegEnd(Bytes data, size_t size)
{
    constexpr size_t trailingBytesAllowed = 16;
    for (size_t end = size; end >= 2 && size - end <= trailingBytesAllowed; --end)
        if (data[end - 2] == 0xff && data[end - 1] == 0xd9)
            return true;
    return false;
}

bool isStartOfFrame(int marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool readJpegSize(Bytes data, size_t size, int& width, int& height)
{
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return false;
    size_t position = 2;
    // Walk the segments up to the frame header; each step moves forward.
    while (position + 4 <= size)
    {
        if (data[position] != 0xff)
            return false;
        const int marker = data[position + 1];
        if (marker == 0xff)
        {
            ++position; // fill byte
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            position += 2; // markers without a segment
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)
            return false; // image data or its end before any frame header
        const auto length = static_cast<size_t>(bigEndian16(data + position + 2));
        if (length < 2)
            return false;
        if (isStartOfFrame(marker))
        {
            // Length, precision, height, width.
            if (length < 7 || position + 9 > size)
                return false;
            height = bigEndian16(data + position + 5);
            width = bigEndian16(data + position + 7);
            return true;
        }
        position += 2 + length;
    }
    return false;
}
} // namespace

bool TileImageDecoder::readSize(const void* data, size_t size, int& width, int& height)
{
    if (data == nullptr)
        return false;
    const auto bytes = static_cast<Bytes>(data);
    return readPngSize(bytes, size, width, height) || readJpegSize(bytes, size, width, height);
}

juce::Image TileImageDecoder::decode(const void* data, size_t size)
{
    int width = 0, height = 0;
    if (size > maximumFileBytes || !readSize(data, size, width, height))
        return {};
    if (width <= 0 || height <= 0 || width > maximumSide || height > maximumSide)
        return {};
    const auto* bytes = static_cast<Bytes>(data);
    const bool png = bytes[0] == 0x89;
    if (!png && !hasJpegEnd(bytes, size))
        return {};
    auto image = png ? decodePng(data, size) : juce::ImageFileFormat::loadFrom(data, size);
    // The decoder's own reading of the header must agree with the one checked.
    if (image.isValid() && (image.getWidth() != width || image.getHeight() != height))
        return {};
    return image;
}
} // namespace tarvo
