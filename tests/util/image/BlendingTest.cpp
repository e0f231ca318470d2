// Blend modes and the weighted mix onto the destination, with expected bytes
// worked out by hand from each mode's formula.

#include "PixelBytes.h"
#include "util/image/ImageBlending.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::BlendMode;
using tarvo::test::filledImage;
using tarvo::test::imageOf;
using tarvo::test::pixelAt;
using tarvo::test::pixelsOf;
using tarvo::test::Px;

// Shorthands for the two pixel formats that the blending code handles.
constexpr auto argb = juce::Image::ARGB;
constexpr auto rgb = juce::Image::RGB;

TEST(BlendModes, EveryModeByItsFormula)
{
    // An opaque colour on an opaque pixel gives f(A, B) itself. Red: A 200 on
    // B 100; green: A 100 on B 200; blue: A 50 on B 50.
    struct Case
    {
        BlendMode mode;
        int red, green, blue; // f(200, 100), f(100, 200), f(50, 50)
    };
    // Worked examples: multiply red is 200·100 / 255 = 78.4, giving 78, and blue is 50·50 / 255 =
    // 9.8, giving 9. Add red is 300, limited to 255. Average red is (200 + 100) / 2 = 150.
    const Case cases[] = {
        {BlendMode::normal, 200, 100, 50},       {BlendMode::lighten, 200, 200, 50},
        {BlendMode::darken, 100, 100, 50},       {BlendMode::multiply, 78, 78, 9},
        {BlendMode::average, 150, 150, 50},      {BlendMode::add, 255, 255, 100},
        {BlendMode::subtract, 45, 45, 0},        {BlendMode::difference, 100, 100, 0},
        {BlendMode::negation, 210, 210, 100},    {BlendMode::screen, 222, 222, 91},
        {BlendMode::exclusion, 144, 144, 81},    {BlendMode::overlay, 156, 189, 19},
        {BlendMode::softLight, 128, 194, 34},    {BlendMode::hardLight, 189, 156, 19},
        {BlendMode::colorDodge, 255, 255, 62},   {BlendMode::colorBurn, 115, 57, 0},
        {BlendMode::linearDodge, 255, 255, 100}, {BlendMode::linearBurn, 45, 45, 0},
        {BlendMode::linearLight, 145, 244, 0},   {BlendMode::vividLight, 185, 230, 0},
        {BlendMode::pinLight, 200, 144, 50},     {BlendMode::hardMix, 255, 255, 0},
        {BlendMode::reflect, 255, 181, 12},      {BlendMode::glow, 181, 255, 12},
        {BlendMode::phoenix, 155, 155, 255},
    };
    // Requiring one row per mode makes a newly added BlendMode fail here until its expected values
    // are given.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(tarvo::numBlendModes));
    for (const auto& c : cases)
        for (auto format : {argb, rgb})
        {
            // Px lists blue first, so this pixel is R 100, G 200, B 50: the B side of each
            // channel's case.
            auto image = filledImage(format, 2, 1, {50, 200, 100, 255});
            tarvo::blendColour(image, c.mode, juce::Colour::fromRGB(200, 100, 50));
            EXPECT_EQ(pixelAt(image, 1, 0), (Px{c.blue, c.green, c.red, 255}))
                << "mode " << static_cast<int>(c.mode) << ", format " << format;
        }
}

TEST(BlendModes, GuardedDivisionsAtTheEnds)
{
    struct Case
    {
        BlendMode mode;
        int a, b, expected;
    };
    // A is the blended colour and B the pixel's grey. Each case puts a value at 0 or 255 and pins
    // the mode's result there.
    const Case cases[] = {
        {BlendMode::colorDodge, 10, 255, 255}, {BlendMode::colorBurn, 10, 0, 0},
        {BlendMode::reflect, 10, 255, 255},    {BlendMode::glow, 255, 10, 255},
        {BlendMode::vividLight, 0, 0, 0},      {BlendMode::vividLight, 10, 255, 255},
        {BlendMode::screen, 0, 0, 1},          {BlendMode::hardMix, 200, 200, 255},
    };
    for (const auto& c : cases)
    {
        // The destination is grey in every channel on an RGB image, and the colour is grey too, so
        // checking green alone is enough.
        auto image = filledImage(rgb, 1, 1, {c.b, c.b, c.b, 255});
        tarvo::blendColour(image, c.mode,
                           juce::Colour::fromRGB(static_cast<juce::uint8>(c.a), static_cast<juce::uint8>(c.a),
                                                 static_cast<juce::uint8>(c.a)));
        EXPECT_EQ(pixelAt(image, 0, 0).g, c.expected) << "mode " << static_cast<int>(c.mode) << " A " << c.a;
    }
}

TEST(BlendWeights, SourceAlphaTimesOpacityOverOpaqueAndTranslucentDestinations)
{
    struct Case
    {
        const char* name;
        Px source;
        float opacity;
        Px destination;
        Px expected;
    };
    const Case cases[] = {
        {"half opacity over opaque", {200, 200, 200, 255}, 0.5f, {100, 100, 100, 255}, {150, 150, 150, 255}},
        {"full opacity", {200, 10, 0, 255}, 1.0f, {100, 100, 100, 255}, {200, 10, 0, 255}},
        // w = 0.5, u = 128/255, v = 0.751: (100 + 100·u·0.5) / v = 166.6; alpha stays.
        {"over translucent", {200, 200, 200, 255}, 0.5f, {100, 100, 100, 128}, {166, 166, 166, 128}},
        // w = 0 and u = 0: v = 0 gives 0.
        {"nothing over nothing", {200, 200, 200, 0}, 1.0f, {50, 60, 70, 0}, {0, 0, 0, 0}},
        {"opacity 0 over translucent", {200, 200, 200, 255}, 0.0f, {100, 99, 7, 128}, {100, 99, 7, 128}},
        {"opacity 0 over opaque", {200, 200, 200, 255}, 0.0f, {100, 99, 7, 255}, {100, 99, 7, 255}},
    };
    for (const auto& c : cases)
    {
        auto destination = filledImage(argb, 1, 1, c.destination);
        tarvo::blendImage(destination, filledImage(argb, 1, 1, c.source), BlendMode::normal, c.opacity,
                          {0, 0});
        EXPECT_EQ(pixelAt(destination, 0, 0), c.expected) << c.name;
    }
}

TEST(BlendColour, WeightsByTheColoursAlpha)
{
    auto image = filledImage(argb, 2, 2, {100, 100, 100, 255});
    // A colour with alpha 0 has weight 0 and leaves the pixel alone.
    tarvo::blendColour(image, BlendMode::normal, juce::Colour::fromRGBA(200, 200, 200, 0));
    EXPECT_EQ(pixelAt(image, 1, 1), (Px{100, 100, 100, 255}));
    tarvo::blendColour(image, BlendMode::normal, juce::Colour::fromRGBA(0, 0, 200, 255));
    // fromRGBA(0, 0, 200) is blue, and Px lists blue first, so the expected value is {200, 0, 0}.
    EXPECT_EQ(pixelAt(image, 1, 1), (Px{200, 0, 0, 255}));
}

TEST(BlendImage, ChangesOnlyThePixelsTheSourceCovers)
{
    struct Case
    {
        const char* name;
        juce::Point<int> position;
        std::vector<juce::Point<int>> covered;
    };
    // At (−1, 2), the 3 × 3 source is clipped to x 0–1 and y 2–3 of the 4 × 4 destination; at (3,
    // −2), only (3, 0) remains.
    const Case cases[] = {
        {"partly left and below", {-1, 2}, {{0, 2}, {1, 2}, {0, 3}, {1, 3}}},
        {"partly right and above", {3, -2}, {{3, 0}}},
        {"inside", {1, 1}, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {"all outside", {4, 0}, {}},
        {"far outside", {2147483647, -2147483647}, {}},
    };
    for (const auto& c : cases)
    {
        auto destination = filledImage(argb, 4, 4, {10, 10, 10, 255});
        tarvo::blendImage(destination, filledImage(argb, 3, 3, {200, 200, 200, 255}), BlendMode::normal, 1.0f,
                          c.position);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool covered =
                    std::find(c.covered.begin(), c.covered.end(), juce::Point<int>(x, y)) != c.covered.end();
                EXPECT_EQ(pixelAt(destination, x, y).b, covered ? 200 : 10)
                    << c.name << " at " << x << ", " << y;
            }
    }
}

TEST(BlendImage, ReadsTheSourceAtItsOffset)
{
    auto destination = filledImage(rgb, 3, 1, {0, 0, 0, 255});
    auto source = imageOf(rgb, 2, 1, {{11, 12, 13, 255}, {21, 22, 23, 255}});
    // Source pixel (0, 0) lands at destination x 1, and the destination's pixel 0 stays black.
    tarvo::blendImage(destination, source, BlendMode::normal, 1.0f, {1, 0});
    EXPECT_EQ(pixelsOf(destination), (std::vector<Px>{{0, 0, 0, 255}, {11, 12, 13, 255}, {21, 22, 23, 255}}));
}

TEST(BlendImage, SourceOfAnotherFormatIsConvertedFirst)
{
    auto destination = filledImage(argb, 2, 2, {10, 10, 10, 255});
    tarvo::blendImage(destination, filledImage(rgb, 2, 2, {200, 150, 100, 255}), BlendMode::normal, 1.0f,
                      {0, 0});
    EXPECT_EQ(pixelAt(destination, 1, 1), (Px{200, 150, 100, 255}));

    auto rgbDestination = filledImage(rgb, 2, 2, {10, 10, 10, 255});
    // An ARGB source on an RGB destination, with add: 10 + 40 = 50 in every channel.
    tarvo::blendImage(rgbDestination, filledImage(argb, 2, 2, {40, 40, 40, 255}), BlendMode::add, 1.0f,
                      {0, 0});
    EXPECT_EQ(pixelAt(rgbDestination, 0, 0), (Px{50, 50, 50, 255}));
}

TEST(BlendImage, OntoItselfReadsTheOriginalPixels)
{
    auto image =
        imageOf(rgb, 4, 1, {{10, 10, 10, 255}, {20, 20, 20, 255}, {30, 30, 30, 255}, {40, 40, 40, 255}});
    // Source and destination are the same image. The result is the original shifted right by one,
    // which shows the source pixels were read before any were overwritten; blending in place from
    // the left would spread 10 across the whole row.
    tarvo::blendImage(image, image, BlendMode::normal, 1.0f, {1, 0});
    EXPECT_EQ(pixelsOf(image),
              (std::vector<Px>{{10, 10, 10, 255}, {10, 10, 10, 255}, {20, 20, 20, 255}, {30, 30, 30, 255}}));
}

TEST(BlendImage, LeavesOtherDestinationFormatsAndInvalidImagesAlone)
{
    // A SingleChannel destination is left unchanged by both blendImage and blendColour.
    auto single = filledImage(juce::Image::SingleChannel, 2, 2, {9, 9, 9, 9});
    tarvo::blendImage(single, filledImage(argb, 2, 2, {200, 200, 200, 255}), BlendMode::normal, 1.0f, {0, 0});
    tarvo::blendColour(single, BlendMode::normal, juce::Colours::white);
    EXPECT_EQ(pixelAt(single, 0, 0), (Px{9, 9, 9, 9}));

    auto destination = filledImage(argb, 2, 2, {9, 9, 9, 255});
    // An invalid source image leaves the destination untouched.
    tarvo::blendImage(destination, juce::Image(), BlendMode::normal, 1.0f, {0, 0});
    EXPECT_EQ(pixelAt(destination, 0, 0), (Px{9, 9, 9, 255}));
}
} // namespace
