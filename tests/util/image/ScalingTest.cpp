// scaledImage: sizes, formats, and the pixels of Debian's stb resizer (the
// packaged library, called directly) with the image's own rows and strides.

#include "PixelBytes.h"
#include "util/image/ImageScaling.h"

#include <gtest/gtest.h>
#include <stb/stb_image_resize.h>

namespace
{
using tarvo::test::filledImage;
using tarvo::test::imageOf;
using tarvo::test::pixelsOf;
using tarvo::test::Px;

constexpr auto argb = juce::Image::ARGB;
constexpr auto rgb = juce::Image::RGB;
constexpr auto single = juce::Image::SingleChannel;

// Bytes per stored pixel: 4 for ARGB, 3 for RGB and 1 for any other format.
int channelsOf(juce::Image::PixelFormat format)
{
    return format == argb ? 4 : (format == rgb ? 3 : 1);
}

/** The image's bytes, rows packed without padding. */
std::vector<uint8_t> packedBytes(const juce::Image& image)
{
    // Only width × channels bytes are taken from each line, which drops any row padding; a 5-pixel
    // RGB row gives 15 bytes whatever its stride.
    const int channels = channelsOf(image.getFormat());
    std::vector<uint8_t> bytes;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        bytes.insert(bytes.end(), data.getLinePointer(y),
                     data.getLinePointer(y) + image.getWidth() * channels);
    return bytes;
}

// The reference: stb on packed rows, where stride 0 means packed, with every channel treated alike
// (no alpha channel), clamped edges, a Catmull-Rom filter and a linear colour space.
std::vector<uint8_t> resizedByStb(const juce::Image& image, int width, int height)
{
    const int channels = channelsOf(image.getFormat());
    const auto input = packedBytes(image);
    // Sized for packed output, to match the output stride of 0.
    std::vector<uint8_t> output(static_cast<size_t>(width * height * channels));
    const auto ok =
        stbir_resize_uint8_generic(input.data(), image.getWidth(), image.getHeight(), 0, output.data(), width,
                                   height, 0, channels, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    // stb returns nonzero on success.
    EXPECT_NE(ok, 0);
    return output;
}

TEST(ScaledImage, SameBytesAsTheResizerOnPackedRowsInEveryFormat)
{
    // Widths whose RGB and single-channel rows are padded in the image.
    struct Case
    {
        int width, height, newWidth, newHeight;
    };
    // Cases that shrink, grow, keep the same size and enlarge a single pixel.
    const Case cases[] = {{5, 3, 13, 7}, {13, 11, 5, 2}, {7, 7, 7, 7}, {1, 1, 3, 2}};
    for (auto format : {rgb, single})
        for (const auto& c : cases)
        {
            const auto source = tarvo::test::patternImage(format, c.width, c.height, 7);
            const auto scaled = tarvo::scaledImage(source, c.newWidth, c.newHeight);
            ASSERT_TRUE(scaled.isValid());
            EXPECT_EQ(scaled.getFormat(), format);
            EXPECT_EQ(scaled.getWidth(), c.newWidth);
            EXPECT_EQ(scaled.getHeight(), c.newHeight);
            // Byte-for-byte equality, so scaledImage must use the same filter, edge mode and
            // colour space as the reference.
            EXPECT_EQ(packedBytes(scaled), resizedByStb(source, c.newWidth, c.newHeight))
                << "format " << format << ", " << c.width << " to " << c.newWidth;
        }
}

TEST(ScaledImage, ConstantImagesStayConstant)
{
    // Width shrinks and height grows; RGB has no alpha byte, so its alpha reads back as 255.
    for (auto format : {argb, rgb})
    {
        const auto scaled = tarvo::scaledImage(filledImage(format, 9, 6, {10, 20, 30, 200}), 4, 13);
        ASSERT_TRUE(scaled.isValid());
        for (const auto& p : pixelsOf(scaled))
            EXPECT_EQ(p, (Px{10, 20, 30, format == argb ? 200 : 255}));
    }
}

TEST(ScaledImage, NoPremultipliedColourEndsAboveItsAlpha)
{
    // Colour 0, 255, 0 over alpha 255, 255, 0: the kernel's negative lobe
    // lifts the colour above the alpha between the last two pixels.
    const auto source = imageOf(argb, 3, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}});
    // stb treats alpha as an ordinary channel here, so it can overshoot.
    const auto raw = resizedByStb(source, 12, 1);
    bool rawExceeds = false;
    // Steps four bytes per pixel: raw[i] is blue and raw[i + 3] is alpha.
    for (size_t i = 0; i < raw.size(); i += 4)
        rawExceeds = rawExceeds || raw[i] > raw[i + 3];
    // Without an overshoot in the reference, the checks below would pass whatever scaledImage did.
    ASSERT_TRUE(rawExceeds) << "the fixture no longer shows the overshoot";

    const auto scaled = tarvo::scaledImage(source, 12, 1);
    // Every colour byte must stay at or below alpha, so the output is still valid premultiplied.
    for (const auto& p : pixelsOf(scaled))
    {
        EXPECT_LE(p.b, p.a);
        EXPECT_LE(p.g, p.a);
        EXPECT_LE(p.r, p.a);
    }
}

TEST(ScaledImage, ScaleFactorRoundsEachSide)
{
    struct Case
    {
        int width, height;
        double factor;
        int newWidth, newHeight;
    };
    const Case cases[] = {{3, 5, 0.5, 2, 3}, {10, 5, 0.25, 3, 1}, {4, 4, 2.0, 8, 8}, {7, 3, 1.0, 7, 3}};
    for (const auto& c : cases)
    {
        const auto scaled =
            tarvo::scaledImage(filledImage(argb, c.width, c.height, {1, 1, 1, 255}), c.factor);
        EXPECT_EQ(scaled.getWidth(), c.newWidth) << c.width << " × " << c.factor;
        EXPECT_EQ(scaled.getHeight(), c.newHeight) << c.height << " × " << c.factor;
    }
}

// Every failure gives an invalid image, whether from the format, a null source, a non-positive
// size, or a factor that is negative, NaN or rounds to zero.
TEST(ScaledImage, InvalidForOtherFormatsInvalidSourcesAndEmptySizes)
{
    const juce::Image unknown(juce::Image::UnknownFormat, 4, 4, true);
    EXPECT_FALSE(tarvo::scaledImage(unknown, 2, 2).isValid());
    EXPECT_FALSE(tarvo::scaledImage(juce::Image(), 2, 2).isValid());

    const auto image = filledImage(argb, 4, 4, {1, 1, 1, 255});
    EXPECT_FALSE(tarvo::scaledImage(image, 0, 2).isValid());
    EXPECT_FALSE(tarvo::scaledImage(image, 2, -1).isValid());
    EXPECT_FALSE(tarvo::scaledImage(image, 0.1).isValid()); // rounds to 0 × 0
    EXPECT_FALSE(tarvo::scaledImage(image, -2.0).isValid());
    EXPECT_FALSE(tarvo::scaledImage(image, std::numeric_limits<double>::quiet_NaN()).isValid());
    // 4 × 1e12 lies far beyond what an int side can hold.
    EXPECT_FALSE(tarvo::scaledImage(image, 1.0e12).isValid());
}
} // namespace
