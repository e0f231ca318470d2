// The reader of outside PNG and JPEG images: sizes read from the headers, the
// kinds of file it decodes, its limits, and damaged files refused.

#include "util/image/ImageDecoder.h"

#include "EncodedImage.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
using tarvo::ImageDecoder;

// Encodes a one-colour RGB picture, 64 × 64 unless a size is given.
std::string png(juce::Colour colour, int width = 64, int height = 64)
{
    juce::PNGImageFormat format;
    return tarvo::test::encodedImage(format, colour, width, height);
}

std::string jpeg(juce::Colour colour, int width = 64, int height = 64)
{
    juce::JPEGImageFormat format;
    // High quality keeps the decoded JPEG colours within the small tolerances used below.
    format.setQuality(0.95f);
    return tarvo::test::encodedImage(format, colour, width, height);
}

juce::Image decode(const std::string& bytes, ImageDecoder::Limits limits = ImageDecoder::defaultLimits)
{
    return ImageDecoder::decode(bytes.data(), bytes.size(), limits);
}

// Compares only red, green and blue within the tolerance; the tests check alpha on its own.
bool nearlySameColour(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

TEST(ImageDecoder, ReadsTheSizeFromPngAndJpegHeaders)
{
    // These are out-parameters, reused by every readSize call below.
    int width = 0, height = 0;
    const auto pngBytes = png(juce::Colours::red, 300, 17);
    ASSERT_TRUE(ImageDecoder::readSize(pngBytes.data(), pngBytes.size(), width, height));
    EXPECT_EQ(juce::Point<int>(width, height), juce::Point<int>(300, 17));

    const auto jpegBytes = jpeg(juce::Colours::red, 256, 256);
    ASSERT_TRUE(ImageDecoder::readSize(jpegBytes.data(), jpegBytes.size(), width, height));
    EXPECT_EQ(juce::Point<int>(width, height), juce::Point<int>(256, 256));

    // Expected to fail are empty input, another format's signature, a PNG cut to 20 bytes, which
    // ends before the header's height, and a JPEG cut to 30 bytes.
    for (const std::string& bad :
         {std::string(), std::string("GIF89a......"), pngBytes.substr(0, 20), jpegBytes.substr(0, 30)})
        EXPECT_FALSE(ImageDecoder::readSize(bad.data(), bad.size(), width, height)) << bad.size();
    // A null pointer with a nonzero length must give false.
    EXPECT_FALSE(ImageDecoder::readSize(nullptr, 100, width, height));
}

TEST(ImageDecoder, ReadsProgressiveGreyAndTransparentFiles)
{
    const juce::File seeds(TARVO_IMAGE_SEEDS);
    struct Case
    {
        const char* file;
        int width, height;
        juce::Point<int> pixel;
        juce::Colour colour;
    };
    // transparent.png is checked twice: an opaque red pixel and a fully transparent corner, with
    // alpha compared exactly.
    const Case cases[] = {
        {"progressive.jpg", 16, 16, {8, 0}, juce::Colours::red},
        {"gradient.jpg", 16, 12, {8, 0}, juce::Colours::green},
        {"grey.png", 8, 8, {4, 0}, juce::Colours::white},
        {"transparent.png", 8, 8, {3, 3}, juce::Colours::red},
        {"transparent.png", 8, 8, {0, 0}, juce::Colours::transparentBlack},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        juce::MemoryBlock data;
        ASSERT_TRUE(seeds.getChildFile(c.file).loadFileAsData(data));
        // The two-argument call uses the default limits.
        const auto image = ImageDecoder::decode(data.getData(), data.getSize());
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, c.width, c.height));
        const auto colour = image.getPixelAt(c.pixel.x, c.pixel.y);
        EXPECT_TRUE(nearlySameColour(colour, c.colour, 12)) << colour.toDisplayString(true);
        EXPECT_EQ(colour.getAlpha(), c.colour.getAlpha());
    }
}

TEST(ImageDecoder, DecodesOnlyPngAndJpegWithinTheLimits)
{
    EXPECT_EQ(decode(png(juce::Colours::red)).getPixelAt(3, 3), juce::Colours::red);
    EXPECT_TRUE(nearlySameColour(decode(jpeg(juce::Colours::blue)).getPixelAt(3, 3), juce::Colours::blue, 6));

    // The cases below use the first field as a byte count and the second as a side length; a width
    // of 1025 is over the side limit of 1024.
    const ImageDecoder::Limits tile{4 * 1024 * 1024, 1024};
    const auto wide = png(juce::Colours::red, 1025, 1);
    EXPECT_FALSE(decode(wide, tile).isValid());
    EXPECT_EQ(decode(wide).getWidth(), 1025); // the default limits take it
    // The default limits accept a width of 1025 but refuse 4097.
    EXPECT_FALSE(decode(png(juce::Colours::red, 4097, 1)).isValid());
    const auto small = png(juce::Colours::red, 8, 8);
    // A limit one byte below the file's own size refuses it.
    EXPECT_FALSE(decode(small, {small.size() - 1, 1024}).isValid());

    juce::GIFImageFormat gif; // a format the framework reads, but not this reader
    juce::Image image(juce::Image::RGB, 4, 4, true);
    juce::MemoryOutputStream stream;
    // The check runs only when the framework can write a GIF; otherwise nothing is tested.
    if (gif.writeImageToStream(image, stream))
    {
        EXPECT_FALSE(ImageDecoder::decode(stream.getData(), stream.getDataSize()).isValid());
    }
}

TEST(ImageDecoder, DamagedFilesAreRefused)
{
    auto hugeHeader = png(juce::Colours::red, 8, 8);
    hugeHeader[16] = 0x7f; // a width of about two billion pixels
    auto damagedPng = png(juce::Colours::red);
    // Bits are flipped in the middle byte of an otherwise valid file.
    damagedPng[damagedPng.size() / 2] ^= 0x55;
    auto badCrc = png(juce::Colours::red);
    badCrc[29] ^= 0x01; // the header chunk's checksum
    const auto jpegBytes = jpeg(juce::Colours::red);
    // Damaged image data decodes with libjpeg's warnings; a damaged table does not.
    auto damagedJpeg = jpegBytes;
    const auto table = damagedJpeg.find("\xff\xc4");
    // Asserting first keeps the loop below from indexing from npos.
    ASSERT_NE(table, std::string::npos);
    // Sixteen bytes, starting five past the marker, are overwritten.
    for (size_t i = table + 5; i < table + 21; ++i)
        damagedJpeg[i] = static_cast<char>(0xff); // the table's code counts
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each case must give an invalid image instead of a partial or garbage one.
    const Case cases[] = {
        {"huge header", hugeHeader},
        {"damaged PNG", damagedPng},
        {"PNG header checksum", badCrc},
        {"truncated PNG", png(juce::Colours::red).substr(0, 100)},
        {"truncated JPEG", jpegBytes.substr(0, jpegBytes.size() / 2)},
        {"JPEG with a damaged Huffman table", damagedJpeg},
        {"text", "<html>no image</html>"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.bytes).isValid()) << c.what;
}
} // namespace
