#include "util/image/BMPImageFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tarvo
{
namespace
{
constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;
constexpr int writtenHeaderSize = fileHeaderSize + infoHeaderSize;
constexpr int pixelsPerMetre = 2835; // 72 dots per inch

struct Header
{
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
};

Header readHeader(juce::InputStream& input)
{
    Header header;
    input.readShort(); // "BM", tested by canUnderstand
    input.readInt();   // file size
    input.readInt();   // two reserved fields
    header.dataOffset = static_cast<uint32_t>(input.readInt());
    header.infoSize = static_cast<uint32_t>(input.readInt());
    header.width = input.readInt();
    header.height = input.readInt();
    input.readShort(); // planes
    header.bitsPerPixel = static_cast<uint16_t>(input.readShort());
    header.compression = static_cast<uint32_t>(input.readInt());
    input.readInt(); // pixel data size
    input.readInt(); // horizontal resolution
    input.readInt(); // vertical resolution
    header.coloursUsed = static_cast<uint32_t>(input.readInt());
    input.readInt(); // important colours
    return header;
}

/** Palette entries as ARGB pixel bytes (blue, green, red, 255); indexes at or
    beyond the palette's size give transparent black. */
using Palette = std::array<std::array<uint8_t, 4>, 256>;

Palette readPalette(juce::InputStream& input, int64_t paletteStart, uint32_t entries)
{
    Palette palette{};
    // A byte indexes at most 256 entries: any further ones could never be used.
    const auto count = entries < 256 ? static_cast<int>(entries) : 256;
    input.setPosition(paletteStart);
    for (int i = 0; i < count; ++i)
    {
        uint8_t entry[4] = {};
        input.read(entry, 4);
        palette[static_cast<size_t>(i)] = {entry[0], entry[1], entry[2], 255};
    }
    return palette;
}

/** 8-bit and 24-bit rows into ARGB pixels. */
void decodeRow(const uint8_t* row, uint8_t* pixels, int width, int bitsPerPixel, const Palette& palette)
{
    switch (bitsPerPixel)
    {
    case 24:
        for (int x = 0; x < width; ++x, row += 3, pixels += 4)
        {
            pixels[0] = row[0];
            pixels[1] = row[1];
            pixels[2] = row[2];
            pixels[3] = 255;
        }
        break;
    default:
        for (int x = 0; x < width; ++x, pixels += 4)
            std::memcpy(pixels, palette[row[x]].data(), 4);
        break;
    }
}

bool writeHeader(juce::OutputStream& out, int width, int height)
{
    const auto pixelBytes = static_cast<uint32_t>(4 * int64_t{width} * height);
    bool ok = out.writeByte('B') && out.writeByte('M');
    ok = ok && out.writeInt(static_cast<int>(writtenHeaderSize + pixelBytes));
    ok = ok && out.writeShort(0) && out.writeShort(0);
    ok = ok && out.writeInt(writtenHeaderSize) && out.writeInt(infoHeaderSize);
    ok = ok && out.writeInt(width) && out.writeInt(height);
    ok = ok && out.writeShort(1) && out.writeShort(32);
    ok = ok && out.writeInt(0) && out.writeInt(static_cast<int>(pixelBytes));
    ok = ok && out.writeInt(pixelsPerMetre) && out.writeInt(pixelsPerMetre);
    ok = ok && out.writeInt(0) && out.writeInt(0);
    return ok;
}
} // namespace

juce::String BMPImageFormat::getFormatName()
{
    return "Windows Bitmap";
}

bool BMPImageFormat::canUnderstand(juce::InputStream& input)
{
    char magic[2] = {};
    return input.read(magic, 2) == 2 && magic[0] == 'B' && magic[1] == 'M';
}

bool BMPImageFormat::usesFileExtension(const juce::File& possibleFile)
{
    return possibleFile.hasFileExtension("bmp");
}

juce::Image BMPImageFormat::decodeImage(juce::InputStream& input)
{
    const auto start = input.getPosition();
    const auto header = readHeader(input);

    if (header.compression != 0 || header.infoSize < infoHeaderSize)
        return {};
    const int bits = header.bitsPerPixel;
    if (bits != 8 && bits != 24 && bits != 32)
        return {};

    // Sizes come from the file: checked in 64 bits before anything is allocated.
    const int64_t width = header.width;
    const int64_t height = header.height < 0 ? -int64_t{header.height} : int64_t{header.height};
    if (width < 1 || height < 1 || width * height > maxPixels)
        return {};
    const auto rowBytes = (width * bits + 31) / 32 * 4;

    Palette palette{};
    if (bits == 8)
    {
        // The palette follows the information header, whatever its version.
        const auto entries = header.coloursUsed == 0 ? 256u : header.coloursUsed;
        palette = readPalette(input, start + fileHeaderSize + header.infoSize, entries);
    }

    juce::Image image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), false);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    std::vector<uint8_t> row(bits == 32 ? 0 : static_cast<size_t>(rowBytes));
    const auto pixelBytes = static_cast<size_t>(width) * 4;
    const uint8_t* rowOfZeros = nullptr; // a decoded row of zero bytes, once the stream has ended
    input.setPosition(start + header.dataOffset);
    for (int r = 0; r < static_cast<int>(height); ++r)
    {
        const int y = header.height < 0 ? r : static_cast<int>(height) - 1 - r;
        auto* line = data.getLinePointer(y);
        if (rowOfZeros != nullptr)
        {
            // Every further row decodes alike: a small file claiming a tall
            // image costs a copy per row, not a read and a decode.
            std::memcpy(line, rowOfZeros, pixelBytes);
            continue;
        }
        // 32-bit rows are the image's own bytes, never padded: read in place.
        auto* target = bits == 32 ? line : row.data();
        const auto got = std::max(0, input.read(target, static_cast<int>(rowBytes)));
        std::fill(target + got, target + rowBytes, uint8_t{0});
        if (bits != 32)
            decodeRow(row.data(), line, static_cast<int>(width), bits, palette);
        if (got == 0 && input.isExhausted())
            rowOfZeros = line;
    }
    return image;
}

bool BMPImageFormat::writeImageToStream(const juce::Image& sourceImage, juce::OutputStream& destStream)
{
    if (!sourceImage.isValid())
        return false;
    const auto width = sourceImage.getWidth();
    const auto height = sourceImage.getHeight();
    if (writtenHeaderSize + 4 * int64_t{width} * height > 0xffffffffLL)
        return false;

    const auto image = sourceImage.convertedToFormat(juce::Image::ARGB);
    bool ok = writeHeader(destStream, width, height);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = height - 1; y >= 0 && ok; --y)
        ok = destStream.write(data.getLinePointer(y), static_cast<size_t>(width) * 4);
    return ok;
}
} // namespace tarvo
