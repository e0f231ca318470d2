// The bitmap format on files built byte by byte: recognition, the layouts it
// reads, what it refuses, sizes from damaged files, and what it writes.

#include "BmpBytes.h"
#include "PixelBytes.h"
#include "util/image/BMPImageFormat.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::test::BmpFile;
using tarvo::test::pixelAt;
using tarvo::test::pixelsOf;
using tarvo::test::Px;

// The stream wraps the bytes without copying them (false), which works because the vector outlives
// the decode within this call.
juce::Image decode(const std::vector<uint8_t>& bytes)
{
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    tarvo::BMPImageFormat format;
    return format.decodeImage(stream);
}

juce::Image decode(const BmpFile& file)
{
    return decode(file.bytes());
}

// A failed write is recorded as a test failure, but whatever bytes reached the stream are still
// returned.
std::vector<uint8_t> written(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    tarvo::BMPImageFormat format;
    EXPECT_TRUE(format.writeImageToStream(image, stream));
    const auto* data = static_cast<const uint8_t*>(stream.getData());
    return {data, data + stream.getDataSize()};
}

// Reads a little-endian field by starting at the last byte and working back. For the bytes 46 00
// 00 00 at offset 2 with size 4, it gives 0x46, which is 70.
uint32_t field(const std::vector<uint8_t>& bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + static_cast<size_t>(i)];
    return value;
}

TEST(BMPImageFormat, NameExtensionAndRecognition)
{
    tarvo::BMPImageFormat format;
    EXPECT_EQ(format.getFormatName(), "Windows Bitmap");
    // The extension match ignores case. "/tmp/bmp" has no extension at all, so only a file ending
    // in .bmp counts.
    EXPECT_TRUE(format.usesFileExtension(juce::File("/tmp/picture.bmp")));
    EXPECT_TRUE(format.usesFileExtension(juce::File("/tmp/PICTURE.BMP")));
    EXPECT_FALSE(format.usesFileExtension(juce::File("/tmp/picture.png")));
    EXPECT_FALSE(format.usesFileExtension(juce::File("/tmp/bmp")));

    struct Case
    {
        const char* start;
        bool understood;
    };
    // Only the first two bytes "BM" decide. A stream shorter than two bytes is not understood.
    for (const auto& c : {Case{"BM", true}, Case{"BMxyz", true}, Case{"BA", false}, Case{"MB", false},
                          Case{"B", false}, Case{"", false}})
    {
        juce::MemoryInputStream stream(c.start, std::strlen(c.start), false);
        EXPECT_EQ(format.canUnderstand(stream), c.understood) << c.start;
    }
}

TEST(BMPDecoding, TwentyFourBitRowsOfWidthThreeArePaddedToTwelveBytes)
{
    BmpFile file;
    file.width = 3;
    file.height = 2;
    // Bottom row first: 9 bytes of pixels (blue, green, red) and 3 of padding.
    file.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xee, 0xee, 0xee},
                 {10, 11, 12, 13, 14, 15, 16, 17, 18, 0xee, 0xee, 0xee}};
    const auto image = decode(file);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getFormat(), juce::Image::ARGB);
    // pixelsOf lists pixels from the top row down, and each Px holds a pixel's bytes in the order
    // the file stores them, alpha last. The file's second row is therefore the image's top row.
    EXPECT_EQ(pixelsOf(image), (std::vector<Px>{{10, 11, 12, 255},
                                                {13, 14, 15, 255},
                                                {16, 17, 18, 255},
                                                {1, 2, 3, 255},
                                                {4, 5, 6, 255},
                                                {7, 8, 9, 255}}));
}

TEST(BMPDecoding, RowPaddingForEveryWidthAndDepth)
{
    // Row bytes = ((width · bits + 31) / 32) · 4; the padding is filled with
    // 0xee, which must never show up in a pixel.
    struct Case
    {
        int bits, width, rowBytes;
    };
    // For example, 24 bits at width 5 gives (120 + 31) / 32 = 4 words, which is 16 bytes, one more
    // than the 15 pixel bytes. 8 bits at width 4 needs no padding.
    const Case cases[] = {{8, 1, 4},   {8, 4, 4},   {8, 5, 8},   {8, 7, 8},  {24, 1, 4}, {24, 2, 8},
                          {24, 3, 12}, {24, 4, 12}, {24, 5, 16}, {32, 1, 4}, {32, 3, 12}};
    for (const auto& c : cases)
    {
        BmpFile file;
        file.bitsPerPixel = static_cast<uint16_t>(c.bits);
        file.width = c.width;
        file.height = 3;
        // A grey palette, where entry i has every channel equal to i, makes an index read back as
        // its own value in the blue byte.
        if (c.bits == 8)
            for (uint32_t i = 0; i < 256; ++i)
                file.palette.push_back(i * 0x010101u);
        for (int r = 0; r < 3; ++r)
        {
            std::vector<uint8_t> row(static_cast<size_t>(c.rowBytes), 0xee);
            for (int i = 0; i < c.width * c.bits / 8; ++i)
                row[static_cast<size_t>(i)] = static_cast<uint8_t>(16 * r + i % 8 + 1);
            file.rows.push_back(row);
        }
        const auto image = decode(file);
        ASSERT_TRUE(image.isValid());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const auto p = pixelAt(image, x, y);
                const auto fileRow = 2 - y;
                // File rows run bottom up, so image row y is file row 2 − y. The blue byte is the
                // first byte of the pixel, which is byte x·bits/8 of the row.
                const int first = 16 * fileRow + (x * c.bits / 8) % 8 + 1;
                EXPECT_EQ(p.b, first) << c.bits << " bits, width " << c.width << " at " << x << ", " << y;
                EXPECT_NE(p.g, 0xee);
                EXPECT_NE(p.r, 0xee);
            }
    }
}

TEST(BMPDecoding, NegativeHeightReadsTopRowFirst)
{
    BmpFile file;
    file.bitsPerPixel = 32;
    file.width = 2;
    file.height = 2;
    file.rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    const auto bottomUp = decode(file);
    file.height = -2;
    const auto topDown = decode(file);
    ASSERT_TRUE(topDown.isValid());
    EXPECT_EQ(topDown.getHeight(), 2);
    EXPECT_EQ(pixelAt(topDown, 0, 0), (Px{1, 2, 3, 4}));
    EXPECT_EQ(pixelAt(topDown, 1, 1), (Px{13, 14, 15, 16}));
    // A top-down file must give the bottom-up image turned upside down.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(pixelAt(topDown, x, y), pixelAt(bottomUp, x, 1 - y));
}

TEST(BMPDecoding, ThirtyTwoBitBytesGoInAsTheyAreWithoutPremultiplying)
{
    BmpFile file;
    file.bitsPerPixel = 32;
    file.rows = {{200, 100, 50, 100}};
    // Red 200 is above alpha 100, which a premultiplied pixel could never hold, so this exact
    // match shows the bytes were stored unchanged.
    EXPECT_EQ(pixelAt(decode(file), 0, 0), (Px{200, 100, 50, 100}));
}

TEST(BMPDecoding, EightBitPaletteSizes)
{
    struct Case
    {
        const char* name;
        uint32_t coloursUsed;
        int paletteEntries;
        uint8_t index;
        Px expected;
    };
    const Case cases[] = {
        {"colours used 0 means 256", 0, 256, 255, {0xff, 0xff, 0xf0, 255}},
        {"index inside a 16-entry palette", 16, 16, 3, {0x03, 0x03, 0x30, 255}},
        {"index beyond it is transparent black", 16, 16, 200, {0, 0, 0, 0}},
        {"index at the palette's size", 16, 16, 16, {0, 0, 0, 0}},
        {"more colours than a byte can index", 0xffffffffu, 256, 255, {0xff, 0xff, 0xf0, 255}},
    };
    for (const auto& c : cases)
    {
        BmpFile file;
        file.bitsPerPixel = 8;
        file.coloursUsed = c.coloursUsed;
        for (int i = 0; i < c.paletteEntries; ++i)
            file.palette.push_back(static_cast<uint32_t>((i & 0x0f) << 20 | i << 8 | i)); // red, green, blue
        file.rows = {{c.index, 0, 0, 0}};
        const auto image = decode(file);
        ASSERT_TRUE(image.isValid()) << c.name;
        EXPECT_EQ(pixelAt(image, 0, 0), c.expected) << c.name;
    }
}

TEST(BMPDecoding, PaletteFollowsALongerInformationHeaderAndPixelsTheDataOffset)
{
    BmpFile file;
    file.infoSize = 124; // the fifth version's header
    file.bitsPerPixel = 8;
    file.coloursUsed = 2;
    file.palette = {0x102030u, 0x405060u};
    // The 14-byte file header and the 124-byte info header come first, then 2 palette entries of 4
    // bytes. The 6 extra bytes show that pixels are read from the data offset, not from the end of
    // the palette. Index 1 gives entry 0x405060.
    file.dataOffset = 14 + 124 + 8 + 6; // six bytes of gap before the pixels
    file.rows = {{1, 0, 0, 0}};
    EXPECT_EQ(pixelAt(decode(file), 0, 0), (Px{0x60, 0x50, 0x40, 255}));
}

TEST(BMPDecoding, ShortStreamsDecodeTheMissingBytesAsZeros)
{
    struct Case
    {
        int bits;
        Px missing;
    };
    // Missing bytes read as zero: for 8 bits that is index 0, palette entry 0x112233. For 24 bits
    // it is opaque black, since that depth has no alpha. For 32 bits it is zero in every byte,
    // alpha included.
    for (const auto& c : {Case{8, {0x33, 0x22, 0x11, 255}}, Case{24, {0, 0, 0, 255}}, Case{32, {0, 0, 0, 0}}})
    {
        BmpFile file;
        file.bitsPerPixel = static_cast<uint16_t>(c.bits);
        file.width = 2;
        file.height = 4;
        if (c.bits == 8)
            file.palette = {0x112233u, 0x445566u};
        file.coloursUsed = c.bits == 8 ? 2 : 0;
        file.rows = {{1}}; // one byte of the bottom row
        const auto image = decode(file);
        ASSERT_TRUE(image.isValid()) << c.bits;
        // Height 4, bottom up, so y = 3 is the file's first row. The one byte given is pixel (0,
        // 3) at 8 bits, which leaves (1, 3) missing at every depth.
        EXPECT_EQ(pixelAt(image, 1, 3), c.missing) << c.bits; // the rest of the bottom row
        for (int y = 0; y < 3; ++y)                           // rows after the stream's end
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(pixelAt(image, x, y), c.missing) << c.bits << " bits at " << x << ", " << y;
    }
}

TEST(BMPDecoding, RefusesCompressionOtherDepthsAndShortHeaders)
{
    struct Case
    {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        uint32_t infoSize;
    };
    // The cases are any compression other than 0, any depth other than 8, 24 or 32, and info
    // headers shorter than 40 bytes. After them, a stream that holds only the "BM" mark.
    const Case cases[] = {
        {"run-length 8", 8, 1, 40}, {"run-length 4", 4, 2, 40}, {"bit fields", 32, 3, 40},
        {"jpeg inside", 24, 4, 40}, {"1 bit", 1, 0, 40},        {"4 bits", 4, 0, 40},
        {"16 bits", 16, 0, 40},     {"0 bits", 0, 0, 40},       {"core header", 24, 0, 12},
        {"no header", 24, 0, 0},
    };
    for (const auto& c : cases)
    {
        BmpFile file;
        file.bitsPerPixel = c.bits;
        file.compression = c.compression;
        file.infoSize = c.infoSize;
        file.rows = {{1, 2, 3, 4}};
        EXPECT_FALSE(decode(file).isValid()) << c.name;
    }
    EXPECT_FALSE(decode(std::vector<uint8_t>{'B', 'M'}).isValid());
}

TEST(BMPDecoding, SizesFromDamagedFilesGiveAnInvalidImageWithoutAllocating)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
        uint16_t bits;
    };
    const auto limit = tarvo::BMPImageFormat::maxPixels;
    // 65536 × 65536 is 2^32 pixels, which wraps to 0 in 32 bits. The largest width at 32 or 24
    // bits overflows the row length in bytes. Height −1 is one top-down row. The most negative
    // height cannot be negated in 32 bits. A width of limit/2 + 1 at height 2 gives a pixel count
    // just past maxPixels.
    const Case cases[] = {
        {"zero width", 0, 5, 24},
        {"zero height", 5, 0, 24},
        {"negative width", -5, 5, 24},
        {"most negative height", 5, std::numeric_limits<int32_t>::min(), 32},
        {"pixel count overflows 32 bits", 65536, 65536, 32},
        {"row length overflows 32 bits", std::numeric_limits<int32_t>::max(), 1, 32},
        {"row length overflows at 24 bits", std::numeric_limits<int32_t>::max(), -1, 24},
        {"one pixel beyond the limit", static_cast<int32_t>(limit / 2 + 1), 2, 8},
        {"far beyond it", 100000, 100000, 8},
    };
    for (const auto& c : cases)
    {
        BmpFile file;
        file.width = c.width;
        file.height = c.height;
        file.bitsPerPixel = c.bits;
        EXPECT_FALSE(decode(file).isValid()) << c.name;
    }
}

TEST(BMPEncoding, HeaderFieldsAsWritten)
{
    auto image = tarvo::test::imageOf(juce::Image::ARGB, 2, 2,
                                      {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    const auto bytes = written(image);
    // 54 bytes of headers plus 2 × 2 pixels of 4 bytes each make 70.
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    struct Field
    {
        size_t offset;
        int size;
        uint32_t value;
    };
    // In BMP layout order: file size, two reserved fields, pixel offset, info header size, width,
    // a positive height (bottom-up rows), planes, 32 bits, no compression, 16 bytes of pixel data,
    // horizontal and vertical resolution, and colours used and important, both 0.
    const Field fields[] = {{2, 4, 70},  {6, 2, 0},     {8, 2, 0},     {10, 4, 54}, {14, 4, 40},
                            {18, 4, 2},  {22, 4, 2},    {26, 2, 1},    {28, 2, 32}, {30, 4, 0},
                            {34, 4, 16}, {38, 4, 2835}, {42, 4, 2835}, {46, 4, 0},  {50, 4, 0}};
    for (const auto& f : fields)
        EXPECT_EQ(field(bytes, f.offset, f.size), f.value) << "offset " << f.offset;
    // Bottom row first, each pixel its stored bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()),
              (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BMPEncoding, RoundTripKeepsEveryStoredByte)
{
    // Widths 1 to 5 cover every remainder of width mod 4, and both image formats are written and
    // read back.
    for (auto format : {juce::Image::ARGB, juce::Image::RGB})
        for (int width = 1; width <= 5; ++width)
        {
            const auto image = tarvo::test::patternImage(format, width, 3, static_cast<uint32_t>(width));
            const auto decoded = decode(written(image));
            ASSERT_TRUE(decoded.isValid());
            EXPECT_EQ(pixelsOf(decoded), pixelsOf(image)) << "format " << format << ", width " << width;
        }
}

/** Accepts the first limit bytes, then refuses every write. */
class FullStream : public juce::OutputStream
{
public:
    explicit FullStream(size_t limitToUse)
        : limit(limitToUse)
    {
    }
    void flush() override {}
    // Refusing setPosition means a writer cannot seek back to patch the header, so every byte must
    // be written in order.
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return static_cast<juce::int64>(size); }
    // Each write is all or nothing: one that would pass the limit is refused whole, and nothing of
    // it is counted.
    bool write(const void*, size_t numBytes) override
    {
        if (size + numBytes > limit)
            return false;
        size += numBytes;
        return true;
    }

private:
    size_t limit;
    size_t size = 0;
};

TEST(BMPEncoding, ReportsFailureForInvalidImagesAndRefusedWrites)
{
    tarvo::BMPImageFormat format;
    juce::MemoryOutputStream memory;
    EXPECT_FALSE(format.writeImageToStream(juce::Image(), memory));

    const auto image = tarvo::test::patternImage(juce::Image::ARGB, 4, 4);
    // A 4 × 4 image at 32 bits needs 54 bytes of headers and 64 bytes of pixels. Limits of
    // nothing, half a header, the header alone, part of the pixels and one byte short must all
    // report failure.
    for (size_t limit : {size_t{0}, size_t{30}, size_t{54}, size_t{60}, size_t{54 + 64 - 1}})
    {
        FullStream full(limit);
        EXPECT_FALSE(format.writeImageToStream(image, full)) << limit;
    }
    // Exactly 54 + 64 bytes is enough, so the writer writes no more than that.
    FullStream roomy(54 + 64);
    EXPECT_TRUE(format.writeImageToStream(image, roomy));
}
} // namespace
