// The bitmap format against real peers: files written by ImageMagick are read
// to the same pixels as stb_image (Debian's libstb) reads them, files it
// refuses stay refused, and what we write both peers read back unchanged.

#include "PixelBytes.h"
#include "util/image/BMPImageFormat.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

namespace
{
using Bytes = std::vector<uint8_t>;

/** A folder of its own under the temporary folder, removed afterwards. */
struct ScratchFolder
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("tarvo-bmp-peers", "", false);
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
};

/** ImageMagick's convert with the given arguments (no shell); true when it succeeded. */
bool convert(const juce::StringArray& arguments)
{
    // The command is passed as an argument list rather than a shell line, so paths with spaces
    // need no quoting. Its first entry is the program named by the build-time macro
    // TARVO_IMAGEMAGICK_CONVERT. If the process cannot be started, the function returns false
    // without recording an expectation, and the caller's ASSERT_TRUE reports it.
    juce::StringArray command{TARVO_IMAGEMAGICK_CONVERT};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdErr))
        return false;
    const auto output = process.readAllProcessOutput();
    // A one-minute limit makes a hanging convert count as a failure instead of blocking the test
    // for ever.
    const auto finished = process.waitForProcessToFinish(60000);
    // The command line and its stderr appear only in this failure message. The same condition is
    // returned so that callers can stop at once with ASSERT_TRUE.
    EXPECT_TRUE(finished && process.getExitCode() == 0) << command.joinIntoString(" ") << "\n" << output;
    return finished && process.getExitCode() == 0;
}

// The whole file, copied out of the MemoryBlock into a byte vector.
Bytes readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return {data, data + block.getSize()};
}

// Reads size bytes at offset as a little-endian unsigned value, which is how bitmap headers store
// their fields. The loop starts at the most significant byte and shifts it up. For example, the
// bytes 28 00 00 00 at offset 14 give 40. The range offset + size must lie inside bytes.
uint32_t field(const Bytes& bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + static_cast<size_t>(i)];
    return value;
}

/** Pixels as RGBA bytes, row by row from the top. */
struct Rgba
{
    // Equality compares width, height and every byte, so two images differ even when they disagree
    // only in size.
    int width = 0, height = 0;
    Bytes bytes;
    bool operator==(const Rgba& other) const
    {
        return width == other.width && height == other.height && bytes == other.bytes;
    }
};

// Lets gtest print an Rgba in failure messages. Only the first 64 bytes (16 pixels) are printed,
// with a wider gap before each pixel's four bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& image)
{
    os << image.width << " × " << image.height << ":";
    for (size_t i = 0; i < image.bytes.size() && i < 64; ++i)
        os << (i % 4 == 0 ? "  " : " ") << int{image.bytes[i]};
    return os;
}

// Decodes with tarvo's BMPImageFormat and flattens pixelsOf into RGBA by naming each channel. This
// keeps the layout independent of the order in which Px stores its fields.
Rgba decodedByUs(const Bytes& file)
{
    // With false, the stream reads the vector's bytes in place instead of keeping its own copy, so
    // file must outlive the stream.
    juce::MemoryInputStream stream(file.data(), file.size(), false);
    tarvo::BMPImageFormat format;
    const auto image = format.decodeImage(stream);
    Rgba result{image.getWidth(), image.getHeight(), {}};
    for (const auto& p : tarvo::test::pixelsOf(image))
        result.bytes.insert(result.bytes.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)});
    return result;
}

Rgba decodedByStb(const Bytes& file)
{
    int width = 0, height = 0, channels = 0;
    // Asking stb for 4 channels makes every bitmap come out as RGBA whatever it stores; channels
    // receives the file's own count and is not used.
    auto* pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4);
    Rgba result{width, height, {}};
    if (pixels != nullptr)
        result.bytes.assign(pixels, pixels + width * height * 4);
    stbi_image_free(pixels);
    return result;
}

/** A PAM file of the pixels (RGBA bytes), the input we hand ImageMagick. */
void writePam(const juce::File& file, const Rgba& image, bool withAlpha)
{
    // With withAlpha false, DEPTH is 3 and the fourth byte of every pixel is dropped, so
    // ImageMagick gets no alpha channel to keep.
    juce::MemoryOutputStream out;
    out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height << "\nDEPTH " << (withAlpha ? 4 : 3)
        << "\nMAXVAL 255\nTUPLTYPE " << (withAlpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    for (size_t i = 0; i < image.bytes.size(); i += 4)
        out.write(image.bytes.data() + i, withAlpha ? 4 : 3);
    file.replaceWithData(out.getData(), out.getDataSize());
}

/** A PAM file that ImageMagick wrote, as RGBA (alpha 255 when it has none). */
Rgba readPam(const juce::File& file)
{
    const auto bytes = readBytes(file);
    // The header is searched for only in the first 200 bytes. A file without ENDHDR there gives a
    // 0 × 0 Rgba, which equals no test image.
    const juce::String text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 200));
    const auto headerEnd = text.indexOf("ENDHDR\n");
    if (headerEnd < 0)
        return {};
    // The header text is split on whitespace, so each value is the token that follows its key.
    const auto tokens = juce::StringArray::fromTokens(text.substring(0, headerEnd), true);
    auto valueOf = [&tokens](const char* key) { return tokens[tokens.indexOf(key) + 1].getIntValue(); };
    Rgba result{valueOf("WIDTH"), valueOf("HEIGHT"), {}};
    const int depth = valueOf("DEPTH");
    // Adding 7 skips the "ENDHDR\n" marker itself. The header is ASCII, so character index and
    // byte index agree.
    size_t at = static_cast<size_t>(headerEnd) + 7;
    // The loop also stops when fewer than depth bytes remain, so a short file yields fewer pixels
    // than width·height.
    for (int i = 0; i < result.width * result.height && at + static_cast<size_t>(depth) <= bytes.size(); ++i)
    {
        for (int c = 0; c < 3; ++c)
            result.bytes.push_back(bytes[at + static_cast<size_t>(depth >= 3 ? c : 0)]);
        // Alpha is the last sample of a grey-plus-alpha (depth 2) or RGBA (depth 4) pixel; any
        // other depth gets 255.
        result.bytes.push_back(depth == 4 || depth == 2 ? bytes[at + static_cast<size_t>(depth - 1)] : 255);
        at += static_cast<size_t>(depth);
    }
    return result;
}

/** Distinct colours for every pixel (more than 16, so ImageMagick keeps 8 bits
    for a palette), alpha from 1 to 255. */
Rgba testPixels(int width, int height)
{
    Rgba image{width, height, {}};
    // Red is i·37 mod 256, and 37 is odd, so red alone differs for every i below 256. All pictures
    // used here (at most 160 pixels) therefore have only distinct colours. Alpha is 1 + i·13 mod
    // 255, which stays in 1..255 and is never 0. For example, pixel 0 is (0, 255, 0, 1) and pixel
    // 1 is (37, 244, 5, 14).
    for (int i = 0; i < width * height; ++i)
        image.bytes.insert(image.bytes.end(), {uint8_t(i * 37 % 256), uint8_t(255 - i * 11 % 256),
                                               uint8_t(i * 5 % 256), uint8_t(1 + i * 13 % 255)});
    return image;
}

/** The same bitmap stored top-down: rows reversed and the height negated. */
Bytes topDown(Bytes file)
{
    // The header fields come from their standard places: pixel data offset at 10, width at 18,
    // height at 22, bits per pixel at 28.
    const auto offset = field(file, 10, 4);
    const auto width = static_cast<int32_t>(field(file, 18, 4));
    const auto height = static_cast<int32_t>(field(file, 22, 4));
    const auto bits = static_cast<int>(field(file, 28, 2));
    // Each stored row is rounded up to a multiple of 4 bytes. For width 3 at 24 bits, (72 + 31) /
    // 32 · 4 = 12 bytes, which is 9 bytes of pixels and 3 of padding. For width 1 at 8 bits it is
    // 4 bytes.
    const auto rowBytes = static_cast<size_t>((width * bits + 31) / 32 * 4);
    // The header and palette are copied unchanged. The rows are then appended last-stored first,
    // so a bottom-up file (positive height) comes out with its top row first. Bytes after the last
    // row are not copied.
    Bytes flipped(file.begin(), file.begin() + offset);
    for (int r = height - 1; r >= 0; --r)
    {
        const auto start = file.begin() + static_cast<long>(offset + static_cast<size_t>(r) * rowBytes);
        flipped.insert(flipped.end(), start, start + static_cast<long>(rowBytes));
    }
    // Height is stored as −height in little-endian two's complement, and the negative sign marks
    // the bitmap as top-down.
    const auto negative = static_cast<uint32_t>(-height);
    for (int i = 0; i < 4; ++i)
        flipped[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(negative >> (8 * i));
    return flipped;
}

// One ImageMagick output setting, together with the header values its file must have: bits per
// pixel at offset 28, and the info header size at offset 14 (40 for BMP3, 124 for the version 5
// header).
struct Kind
{
    const char* name;
    juce::StringArray options; // before the output file
    // Prefixed to the output path, this picks ImageMagick's bitmap writer.
    const char* prefix;        // ImageMagick's format for the output
    bool alpha;
    uint32_t bits, infoSize;
};

const Kind readableKinds[] = {
    {"8-bit palette", {"-type", "palette", "-compress", "None"}, "BMP3:", false, 8, 40},
    {"24-bit", {"-type", "truecolor", "-compress", "None"}, "BMP3:", false, 24, 40},
    {"32-bit with alpha", {"-define", "bmp3:alpha=true", "-compress", "None"}, "BMP3:", true, 32, 40},
    {"8-bit palette, version 5 header", {"-type", "palette", "-compress", "None"}, "BMP:", false, 8, 124},
    {"24-bit, version 5 header", {"-type", "truecolor", "-compress", "None"}, "BMP:", false, 24, 124},
};

TEST(BMPPeers, ImageMagicksFilesReadAsStbReadsThem)
{
    ScratchFolder scratch;
    // Widths 1 to 8 give rows that need every amount of padding from 0 to 3 bytes at each bit
    // depth.
    for (const auto& kind : readableKinds)
        for (int width = 1; width <= 8; ++width)
        {
            const auto pixels = testPixels(width, 20);
            writePam(scratch.file("in.pam"), pixels, kind.alpha);
            juce::StringArray arguments{scratch.file("in.pam").getFullPathName()};
            arguments.addArray(kind.options);
            arguments.add(kind.prefix + scratch.file("out.bmp").getFullPathName());
            ASSERT_TRUE(convert(arguments));

            const auto bottomUp = readBytes(scratch.file("out.bmp"));
            // The header is checked first, so a change in ImageMagick's output fails here instead
            // of silently testing a different layout.
            ASSERT_EQ(field(bottomUp, 28, 2), kind.bits) << kind.name << ", width " << width;
            ASSERT_EQ(field(bottomUp, 30, 4), 0u) << kind.name << ": not uncompressed";
            ASSERT_EQ(field(bottomUp, 14, 4), kind.infoSize) << kind.name;

            // Both orientations hold the same pixels, and in each one our decoder must match stb
            // byte for byte.
            for (const auto& [orientation, file] :
                 {std::pair{"bottom-up", bottomUp}, {"top-down", topDown(bottomUp)}})
            {
                const auto ours = decodedByUs(file);
                const auto stb = decodedByStb(file);
                // Checking stb's width confirms that stb really decoded this file before its
                // result is used as the reference for ours.
                ASSERT_EQ(stb.width, width) << kind.name;
                EXPECT_EQ(ours, stb) << kind.name << ", width " << width << ", " << orientation;
            }
        }
}

TEST(BMPPeers, FilesWeRefuseStayInvalid)
{
    // Each case makes ImageMagick write a form of bitmap that our decoder must reject. The bit
    // count and the compression field (1 is 8-bit run-length, 3 is bit fields in the bitmap
    // standard) confirm that the file really has that form.
    struct Refused
    {
        const char* name;
        juce::StringArray options;
        const char* prefix;
        // Fewer colours let ImageMagick choose a smaller palette depth: 2 colours give 1 bit and
        // 12 give 4 bits. 40 equals the 8 × 5 pixel count, which keeps every colour distinct.
        int colours; // distinct colours in the picture
        uint32_t bits, compression;
    };
    const Refused cases[] = {
        {"run-length 8", {"-type", "palette", "-compress", "RLE"}, "BMP3:", 40, 8, 1},
        {"4-bit palette", {"-type", "palette", "-compress", "None"}, "BMP3:", 12, 4, 0},
        {"1-bit palette", {"-type", "palette", "-compress", "None"}, "BMP3:", 2, 1, 0},
        {"32-bit bit fields", {"-compress", "None"}, "BMP:", 40, 32, 3},
    };
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        auto pixels = testPixels(8, 5);
        // Pixel i takes the colour of pixel i mod colours; with 2 colours, for example, the pixels
        // alternate between the first two. The sources below index colours are never overwritten,
        // because for them i mod colours is i.
        for (int i = 0; i < 40; ++i) // repeat colours to the count wanted
            std::copy_n(pixels.bytes.begin() + 4 * (i % c.colours), 4, pixels.bytes.begin() + 4 * i);
        // Only the 32-bit bit-fields case gets an alpha channel in its input.
        writePam(scratch.file("in.pam"), pixels, c.bits == 32);
        juce::StringArray arguments{scratch.file("in.pam").getFullPathName()};
        arguments.addArray(c.options);
        arguments.add(c.prefix + scratch.file("out.bmp").getFullPathName());
        ASSERT_TRUE(convert(arguments));

        const auto file = readBytes(scratch.file("out.bmp"));
        ASSERT_EQ(field(file, 28, 2), c.bits) << c.name;
        ASSERT_EQ(field(file, 30, 4), c.compression) << c.name;
        juce::MemoryInputStream stream(file.data(), file.size(), false);
        tarvo::BMPImageFormat format;
        // The decoder must return an invalid image, not a partial picture.
        EXPECT_FALSE(format.decodeImage(stream).isValid()) << c.name;
    }
}

TEST(BMPPeers, WhatWeWriteBothPeersReadBack)
{
    ScratchFolder scratch;
    // For each width, the RGBA test pixels are put into a juce image, written with our encoder,
    // and read back by stb directly and by ImageMagick through a PAM file. Both must give the RGBA
    // bytes unchanged.
    for (int width = 1; width <= 8; ++width)
    {
        // Stored bytes with every alpha above 0 (a peer may take all-zero alpha as none).
        const auto expected = testPixels(width, 5);
        juce::Image image(juce::Image::ARGB, width, 5, true);
        for (int i = 0; i < width * 5; ++i)
        {
            const auto* p = expected.bytes.data() + 4 * i;
            // Px takes its bytes blue, green, red, alpha, so the RGBA bytes are passed with the
            // colours reversed. Pixel i goes to x = i mod width and y = i / width, which fills the
            // image row by row from the top, as Rgba is laid out.
            tarvo::test::setPixel(image, i % width, i / width, {p[2], p[1], p[0], p[3]});
        }
        juce::MemoryOutputStream out;
        tarvo::BMPImageFormat format;
        ASSERT_TRUE(format.writeImageToStream(image, out));
        const auto* data = static_cast<const uint8_t*>(out.getData());
        const Bytes file(data, data + out.getDataSize());

        EXPECT_EQ(decodedByStb(file), expected) << "stb, width " << width;

        scratch.file("ours.bmp").replaceWithData(file.data(), file.size());
        // -depth 8 keeps one byte per sample in the PAM output, which is what readPam reads.
        ASSERT_TRUE(convert({scratch.file("ours.bmp").getFullPathName(), "-depth", "8",
                             "PAM:" + scratch.file("back.pam").getFullPathName()}));
        EXPECT_EQ(readPam(scratch.file("back.pam")), expected) << "ImageMagick, width " << width;
    }
}
} // namespace
