#include "util/image/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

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

/** libpng's simplified reader, which reports a damaged file as a failure. */
juce::Image decodePng(const void* data, size_t size, int expectedWidth, int expectedHeight)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0)
        return {};
    png.format = PNG_FORMAT_BGRA;
    const auto width = static_cast<int>(png.width);
    const auto height = static_cast<int>(png.height);
    // The header read here must agree with the one checked.
    if (width != expectedWidth || height != expectedHeight)
    {
        png_image_free(&png);
        return {};
    }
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

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void ignoreJpegMessage(j_common_ptr, int) {}

/** Each scan of a progressive JPEG is decoded over the whole picture: a file
    of thousands of tiny scans would keep the reader busy for minutes. */
bool hasFewScans(Bytes data, size_t size)
{
    constexpr int maximumScans = 64;
    int scans = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xff && data[i + 1] == 0xda && ++scans > maximumScans)
            return false;
    return true;
}

/** libjpeg read with an error handler that leaves the reader, as the library
    requires. */
juce::Image decodeJpeg(const void* data, size_t size, int width, int height)
{
    jpeg_decompress_struct info = {};
    JpegErrors errors = {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveJpeg;
    errors.manager.emit_message = ignoreJpegMessage;

    juce::Image image(juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    // Nothing with a destructor may be made from here to the decoding's end:
    // a failure jumps back over it.
    if (setjmp(errors.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        info.image_width != static_cast<JDIMENSION>(width) ||
        info.image_height != static_cast<JDIMENSION>(height))
    {
        jpeg_destroy_decompress(&info);
        return {};
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width != static_cast<JDIMENSION>(width) || info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return {};
    }
    while (info.output_scanline < info.output_height)
    {
        const auto y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
        {
            jpeg_destroy_decompress(&info);
            return {};
        }
        auto* target = reinterpret_cast<juce::PixelARGB*>(bitmap.getLinePointer(y));
        for (int x = 0; x < width; ++x)
            target[x].setARGB(0xff, row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

/** A JPEG cut short still decodes, grey below the cut: one without its end
    marker near the end is refused (a tile is then fetched again). */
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

bool ImageDecoder::readSize(const void* data, size_t size, int& width, int& height)
{
    if (data == nullptr)
        return false;
    const auto bytes = static_cast<Bytes>(data);
    return readPngSize(bytes, size, width, height) || readJpegSize(bytes, size, width, height);
}

juce::Image ImageDecoder::decode(const void* data, size_t size, Limits limits)
{
    int width = 0, height = 0;
    if (size > limits.maximumFileBytes || !readSize(data, size, width, height))
        return {};
    if (width <= 0 || height <= 0 || width > limits.maximumSide || height > limits.maximumSide)
        return {};
    const auto* bytes = static_cast<Bytes>(data);
    if (bytes[0] == 0x89)
        return decodePng(data, size, width, height);
    if (!hasJpegEnd(bytes, size) || !hasFewScans(bytes, size))
        return {};
    return decodeJpeg(data, size, width, height);
}
} // namespace tarvo
