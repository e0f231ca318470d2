// Effects that depend on a pixel's place or its neighbours: vignette,
// soften, sharpen and the stack blur, on small images worked out by hand.

#include "PixelBytes.h"
#include "util/image/ImageEffects.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
using tarvo::test::filledImage;
using tarvo::test::imageOf;
using tarvo::test::pixelAt;
using tarvo::test::pixelsOf;
using tarvo::test::Px;

constexpr auto argb = juce::Image::ARGB;
constexpr auto rgb = juce::Image::RGB;

Px grey(int value, int alpha = 255)
{
    return {value, value, value, alpha};
}

TEST(Vignette, UnchangedInsideTheInnerEllipseScaledOutsideTheOuterAndBlendedBetween)
{
    // 5 × 5, centre (2, 2), outer radii 2.5, inner 1.25; amount 0.5. With q the
    // offset in outer radii, t = (q − 0.5) / 0.5 and the factor is 1 − 0.5·t.
    struct Case
    {
        int x, y, value;
    };
    const Case cases[] = {
        {2, 2, 200},              // centre
        {3, 2, 200},              // q = 0.4, inside
        {4, 2, 140},              // q = 0.8: t = 0.6, factor 0.7
        {0, 2, 140}, {3, 3, 187}, // q = 0.566: factor 0.934, 186.9 rounded
        {4, 3, 121},              // q = 0.894: factor 0.606
        {0, 0, 100},              // q = 1.13, outside: factor 0.5
        {4, 4, 100},
    };
    for (auto format : {argb, rgb})
    {
        auto image = filledImage(format, 5, 5, grey(200));
        tarvo::vignette(image, 0.5f, 1.0f, 0.5f);
        for (const auto& c : cases)
            EXPECT_EQ(pixelAt(image, c.x, c.y), grey(c.value)) << c.x << ", " << c.y;
    }
}

TEST(Vignette, FollowsTheImagesAspectAndKeepsAlpha)
{
    // 8 × 4: centre (4, 2), outer radii 4 and 2.
    auto image = filledImage(argb, 8, 4, {200, 200, 200, 210});
    tarvo::vignette(image, 0.5f, 1.0f, 0.5f);
    EXPECT_EQ(pixelAt(image, 0, 2), (Px{100, 100, 100, 210})); // on the outer ellipse
    EXPECT_EQ(pixelAt(image, 4, 0), (Px{100, 100, 100, 210}));
    EXPECT_EQ(pixelAt(image, 6, 2), (Px{200, 200, 200, 210})); // on the inner ellipse
    EXPECT_EQ(pixelAt(image, 4, 3), (Px{200, 200, 200, 210}));
}

TEST(Vignette, ZeroRadiusScalesEveryPixel)
{
    auto image = filledImage(argb, 3, 3, grey(200));
    tarvo::vignette(image, 0.25f, 0.0f, 0.5f);
    for (const auto& p : pixelsOf(image))
        EXPECT_EQ(p, grey(150));
}

TEST(Soften, IntegerMeanOfTheNeighbourhoodWithEdgesRepeated)
{
    // One row: the rows above and below repeat it, so each column counts three times.
    auto image = imageOf(argb, 3, 1, {{0, 0, 0, 10}, {100, 100, 100, 20}, {200, 200, 200, 30}});
    tarvo::soften(image);
    EXPECT_EQ(pixelsOf(image), (std::vector<Px>{{33, 33, 33, 10}, {100, 100, 100, 20}, {166, 166, 166, 30}}));
}

TEST(Soften, SpreadsAPointOverItsNeighbours)
{
    auto image = filledImage(rgb, 5, 5, grey(0));
    tarvo::test::setPixel(image, 2, 2, grey(90));
    tarvo::soften(image);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_EQ(pixelAt(image, x, y), grey(near ? 10 : 0)) << x << ", " << y;
        }
}

TEST(Sharpen, FiveTimesTheCentreLessTheFourNeighboursLimited)
{
    auto image = imageOf(argb, 3, 1, {{50, 50, 50, 90}, {60, 60, 60, 91}, {80, 80, 80, 92}});
    tarvo::sharpen(image);
    EXPECT_EQ(pixelsOf(image), (std::vector<Px>{{40, 40, 40, 90}, {50, 50, 50, 91}, {100, 100, 100, 92}}));

    auto edge = imageOf(rgb, 3, 1, {grey(0), grey(100), grey(200)});
    tarvo::sharpen(edge);
    EXPECT_EQ(pixelsOf(edge), (std::vector<Px>{grey(0), grey(100), grey(255)}));
}

/** The stack blur as a plain convolution: weights r + 1 − |k| over 2r + 1
    pixels (edges repeated), divided by the published table's multiplier and
    shift for r, rows first and then columns of the result. */
std::vector<int> convolvedStackBlur(const std::vector<int>& plane, int width, int height, int radius,
                                    uint64_t multiplier, int shift)
{
    auto pass = [&](const std::vector<int>& in, bool alongRows)
    {
        std::vector<int> out(in.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint64_t sum = 0;
                for (int k = -radius; k <= radius; ++k)
                {
                    const int sx = alongRows ? std::clamp(x + k, 0, width - 1) : x;
                    const int sy = alongRows ? y : std::clamp(y + k, 0, height - 1);
                    sum += static_cast<uint64_t>(radius + 1 - std::abs(k)) *
                           static_cast<uint64_t>(in[static_cast<size_t>(sy * width + sx)]);
                }
                out[static_cast<size_t>(y * width + x)] = static_cast<int>((sum * multiplier) >> shift);
            }
        return out;
    };
    return pass(pass(plane, true), false);
}

TEST(StackBlur, MatchesTheConvolutionWithThePublishedTables)
{
    // Entries of the algorithm's published tables for these radii.
    struct Case
    {
        int radius;
        uint64_t multiplier;
        int shift;
    };
    const Case cases[] = {{2, 456, 12}, {5, 456, 14}, {20, 298, 17}, {90, 507, 22}, {254, 259, 24}};
    const int width = 71, height = 17; // wider than a block of single-channel pixels
    for (auto format : {argb, rgb, juce::Image::SingleChannel})
        for (const auto& c : cases)
        {
            const auto source =
                tarvo::test::patternImage(format, width, height, static_cast<uint32_t>(c.radius));
            auto image = source.createCopy();
            tarvo::stackBlur(image, c.radius);

            const int channels = format == argb ? 4 : (format == rgb ? 3 : 1);
            for (int channel = 0; channel < channels; ++channel)
            {
                std::vector<int> plane;
                for (const auto& p : pixelsOf(source))
                    plane.push_back(channel == 0 ? p.b : channel == 1 ? p.g : channel == 2 ? p.r : p.a);
                const auto expected =
                    convolvedStackBlur(plane, width, height, c.radius, c.multiplier, c.shift);
                const auto blurred = pixelsOf(image);
                for (size_t i = 0; i < blurred.size(); ++i)
                {
                    const auto& p = blurred[i];
                    const int got = channel == 0 ? p.b : channel == 1 ? p.g : channel == 2 ? p.r : p.a;
                    ASSERT_EQ(got, expected[i]) << "format " << format << ", radius " << c.radius
                                                << ", channel " << channel << ", pixel " << i;
                }
            }
        }
}

TEST(StackBlur, ImpulseWorkedByHandForRadiusTwo)
{
    // Rows: 3·90·456 >> 12 = 30, 2·90 → 20, 90 → 10. Columns of that: the
    // centre 3·30 → 10, one below 2·30 → 6, diagonal 2·20 → 4.
    auto image = filledImage(juce::Image::SingleChannel, 9, 9, grey(0, 0));
    tarvo::test::setPixel(image, 4, 4, grey(90, 90));
    tarvo::stackBlur(image, 2);
    EXPECT_EQ(pixelAt(image, 4, 4).b, 10);
    EXPECT_EQ(pixelAt(image, 4, 5).b, 6);
    EXPECT_EQ(pixelAt(image, 4, 6).b, 3);
    EXPECT_EQ(pixelAt(image, 5, 5).b, 4);
    EXPECT_EQ(pixelAt(image, 6, 4).b, 3);
    EXPECT_EQ(pixelAt(image, 7, 4).b, 0);
}

TEST(StackBlur, RadiusIsLimitedToTwoThroughTwoFiftyFour)
{
    struct Case
    {
        int given, used;
    };
    for (const auto& c : {Case{1, 2}, Case{-5, 2}, Case{300, 254}})
    {
        auto given = tarvo::test::patternImage(argb, 31, 9);
        auto used = given.createCopy();
        tarvo::stackBlur(given, c.given);
        tarvo::stackBlur(used, c.used);
        EXPECT_EQ(pixelsOf(given), pixelsOf(used)) << c.given;
    }
}

TEST(StackBlur, ConstantImagesAndSinglePixelsStayAsTheyAre)
{
    auto constant = filledImage(argb, 40, 3, {17, 99, 255, 255});
    tarvo::stackBlur(constant, 30);
    for (const auto& p : pixelsOf(constant))
        EXPECT_EQ(p, (Px{17, 99, 255, 255}));

    auto single = filledImage(rgb, 1, 1, {1, 2, 3, 255});
    tarvo::stackBlur(single, 254);
    EXPECT_EQ(pixelAt(single, 0, 0), (Px{1, 2, 3, 255}));
}
} // namespace
