// The per-pixel colour effects on small images whose expected bytes are
// worked out by hand from each effect's formula.

#include "PixelBytes.h"
#include "util/image/GoldenRatioColour.h"
#include "util/image/ImageEffects.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
using tarvo::test::filledImage;
using tarvo::test::imageOf;
using tarvo::test::pixelAt;
using tarvo::test::pixelsOf;
using tarvo::test::Px;

// Shorthands for the two pixel formats that the effects are tested in.
constexpr auto argb = juce::Image::ARGB;
constexpr auto rgb = juce::Image::RGB;

/** One pixel before and after an effect. */
struct PixelCase
{
    // The name is printed with any failure. before fills the image and after is expected at every
    // pixel.
    const char* name;
    Px before;
    Px after;
};

using Effect = std::function<void(juce::Image&)>;

// Each case fills a 2 × 2 image with one pixel, so every pixel must come out equal to after. The
// format defaults to ARGB.
void expectPixels(const Effect& effect, const std::vector<PixelCase>& cases,
                  juce::Image::PixelFormat format = argb)
{
    for (const auto& c : cases)
    {
        auto image = filledImage(format, 2, 2, c.before);
        effect(image);
        for (const auto& p : pixelsOf(image))
            EXPECT_EQ(p, c.after) << c.name;
    }
}

TEST(Invert, SubtractsEachColourFromTwoFiftyFiveAndKeepsAlpha)
{
    // 255 − 10 = 245 and so on for each colour byte, while alpha 40 is kept.
    expectPixels([](juce::Image& i) { tarvo::invert(i); }, {{"colour", {10, 20, 30, 40}, {245, 235, 225, 40}},
                                                            {"black", {0, 0, 0, 255}, {255, 255, 255, 255}}});
}

TEST(Invert, TwiceRestoresTheImageInBothFormats)
{
    for (auto format : {argb, rgb})
    {
        auto image = tarvo::test::patternImage(format, 7, 5);
        const auto original = pixelsOf(image);
        tarvo::invert(image);
        // The first check makes sure the pattern is not left unchanged by invert, so that
        // restoring it on the second call proves something.
        EXPECT_NE(pixelsOf(image), original);
        tarvo::invert(image);
        EXPECT_EQ(pixelsOf(image), original);
    }
}

TEST(Sepia, WeightedSumsTruncatedAndLimited)
{
    // R' = .393·100 + .769·150 + .189·200 = 192.45, G' = 171.4, B' = 133.5.
    expectPixels([](juce::Image& i) { tarvo::sepia(i); },
                 {{"colour", {200, 150, 100, 255}, {133, 171, 192, 255}},
                  {"white saturates red and green", {255, 255, 255, 255}, {238, 255, 255, 255}},
                  {"black", {0, 0, 0, 77}, {0, 0, 0, 77}}});
}

/** Pixels covering every value of each channel, in many combinations. */
juce::Image sweepImage()
{
    // Px lists blue first, so red is x and covers 0–255 in every row. Blue (step 7) and green
    // (step 1) are odd steps in x, so they also take every value within each row.
    std::vector<Px> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            pixels.push_back({(x * 7 + y * 13) & 255, (x + y * 4) & 255, x, 255});
    return imageOf(argb, 256, 64, pixels);
}

TEST(Sepia, EveryPixelAsTheWeightedSumsInExactDecimals)
{
    auto image = sweepImage();
    const auto before = pixelsOf(image);
    tarvo::sepia(image);
    const auto after = pixelsOf(image);
    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& p = before[i];
        // Whole thousandths avoid float rounding in the expected values, and integer division
        // truncates as the effect does. Blue comes first in Px: 0.272R + 0.534G + 0.131B.
        const Px expected{std::min(255, (272 * p.r + 534 * p.g + 131 * p.b) / 1000),
                          std::min(255, (349 * p.r + 686 * p.g + 168 * p.b) / 1000),
                          std::min(255, (393 * p.r + 769 * p.g + 189 * p.b) / 1000), 255};
        ASSERT_EQ(after[i], expected) << "pixel " << i;
    }
}

TEST(BlackAndWhite, SumOfRoundedWeightedChannels)
{
    // round(.3·R) + round(.59·G) + round(.11·B).
    expectPixels([](juce::Image& i) { tarvo::blackAndWhite(i); },
                 {{"grey 111", {200, 100, 100, 255}, {111, 111, 111, 255}},
                  {"red rounds 76.5 up", {0, 0, 255, 255}, {77, 77, 77, 255}},
                  {"green", {0, 255, 0, 255}, {150, 150, 150, 255}},
                  {"blue", {255, 0, 0, 9}, {28, 28, 28, 9}},
                  {"white", {255, 255, 255, 255}, {255, 255, 255, 255}}});
}

TEST(Gamma, PowerOfTheNormalisedChannelRounded)
{
    // (128 / 255)² · 255 = 64.25, giving 64, and (200 / 255)² · 255 = 156.9, giving 157.
    expectPixels([](juce::Image& i) { tarvo::gamma(i, 2.0f); },
                 {{"gamma 2", {128, 200, 255, 255}, {64, 157, 255, 255}}});
    // √(64 / 255) · 255 = 127.75, giving 128, and √(1 / 255) · 255 = 15.97, giving 16.
    expectPixels([](juce::Image& i) { tarvo::gamma(i, 0.5f); },
                 {{"gamma 0.5", {64, 1, 0, 255}, {128, 16, 0, 255}}});
    expectPixels([](juce::Image& i) { tarvo::gamma(i, 1.0f); },
                 {{"gamma 1", {77, 3, 250, 9}, {77, 3, 250, 9}}});
}

TEST(Contrast, ZeroKeepsMinusHundredGivesMidGreyAndPositiveSpreads)
{
    const Px colour{60, 100, 200, 255};
    expectPixels([](juce::Image& i) { tarvo::contrast(i, 0.0f); }, {{"0", colour, colour}});
    expectPixels([](juce::Image& i) { tarvo::contrast(i, -100.0f); },
                 {{"-100", colour, {127, 127, 127, 255}}});
    // k = 1.5² = 2.25: c' = 2.25·c − 159.375.
    expectPixels([](juce::Image& i) { tarvo::contrast(i, 50.0f); },
                 {{"50", {60, 100, 80, 255}, {0, 65, 20, 255}}});
    // k = 4: c' = 4·c − 382.5.
    expectPixels([](juce::Image& i) { tarvo::contrast(i, 100.0f); }, {{"100", colour, {0, 17, 255, 255}}});
}

TEST(BrightnessContrast, TableOfIntensityAndChannel)
{
    // The colour (R 100, G 150, B 200) has intensity (19595·100 + 38470·150 + 7471·200) >> 16 = 140.
    const Px colour{200, 150, 100, 255};
    const Px grey100{100, 100, 100, 255};
    struct Case
    {
        float brightness, contrast;
        Px before, after;
    };
    // Px lists blue first. The intensity 140 of colour picks the shift, and each channel then adds
    // it.
    const Case cases[] = {
        {20, 0, colour, {220, 170, 120, 255}}, // shift = brightness
        {20, 0, {250, 5, 0, 255}, {255, 25, 20, 255}},
        {0, 50, grey100, {73, 73, 73, 255}},      // ×100 / 50: shift = i − 127
        {0, 50, colour, {213, 163, 113, 255}},    // shift 13
        {10, 50, grey100, {93, 93, 93, 255}},     // shift = i − 107
        {0, -50, grey100, {113, 113, 113, 255}},  // ×50 / 100: shift = 13.5, truncated
        {0, -50, colour, {194, 144, 94, 255}},    // shift −6.5 truncates towards zero
        {0, 100, colour, {255, 255, 255, 255}},   // threshold: 140 ≥ 128
        {0, 100, grey100, {0, 0, 0, 255}},        // 100 < 128
        {30, 100, grey100, {255, 255, 255, 255}}, // 100 + 30 ≥ 128
        {0, 100, {127, 127, 127, 40}, {0, 0, 0, 40}},
    };
    for (const auto& c : cases)
    {
        auto image = filledImage(argb, 1, 1, c.before);
        tarvo::brightnessContrast(image, c.brightness, c.contrast);
        EXPECT_EQ(pixelAt(image, 0, 0), c.after)
            << "brightness " << c.brightness << ", contrast " << c.contrast;
    }
}

/** The 256 × 256 table of brightnessContrast as its definition builds it, in double. */
std::vector<int> brightnessContrastTable(double brightness, double contrast)
{
    // Contrast below 0 scales by (contrast + 100) / 100; contrast above 0 scales by 100 / (100 −
    // contrast). Only contrast 100 makes divide 0.
    double multiply = 1.0, divide = 1.0;
    if (contrast < 0.0)
        multiply = contrast + 100.0, divide = 100.0;
    else if (contrast > 0.0)
        multiply = 100.0, divide = 100.0 - contrast;
    std::vector<int> table(256 * 256);
    for (int i = 0; i < 256; ++i)
    {
        if (divide == 0.0)
        {
            // In threshold mode, only the first 256 entries are set, one per intensity.
            // brightnessContrastOf reads them without a channel column.
            table[static_cast<size_t>(i)] = i + brightness < 128.0 ? 0 : 255;
            continue;
        }
        // divide is exactly 100 only for contrast below 0, where brightness is added after
        // scaling; otherwise it is added before. The cast truncates toward zero, so −6.5 becomes
        // −6. For contrast 50 and brightness 0, the shift is (i − 127)·2 + 127 − i = i − 127,
        // which is 13 at i 140.
        const auto shift =
            static_cast<int>(divide == 100.0 ? (i - 127) * multiply / divide + 127 - i + brightness
                                             : (i - 127 + brightness) * multiply / divide + 127 - i);
        for (int c = 0; c < 256; ++c)
            table[static_cast<size_t>(i * 256 + c)] = std::clamp(c + shift, 0, 255);
    }
    return table;
}

Px brightnessContrastOf(const std::vector<int>& table, bool threshold, const Px& p)
{
    // The three weights add up to 65536, so the shift by 16 keeps intensity within 0–255, and
    // white gives exactly 255.
    const auto i = (19595 * p.r + 38470 * p.g + 7471 * p.b) >> 16;
    if (threshold)
    {
        const auto v = table[static_cast<size_t>(i)];
        return {v, v, v, p.a};
    }
    // Each intensity has a row of 256 outputs indexed by channel value; the Px is built blue
    // first.
    const auto* row = table.data() + i * 256;
    return {row[p.b], row[p.g], row[p.r], p.a};
}

Px sepiaOf(const Px& p)
{
    return {std::min(255, (272 * p.r + 534 * p.g + 131 * p.b) / 1000),
            std::min(255, (349 * p.r + 686 * p.g + 168 * p.b) / 1000),
            std::min(255, (393 * p.r + 769 * p.g + 189 * p.b) / 1000), p.a};
}

/** An effect with its per-pixel definition. */
struct DefinedEffect
{
    // The name labels failures, effect runs on an image, and expected maps one original pixel to
    // its result.
    std::string name;
    Effect effect;
    std::function<Px(const Px&)> expected;
};

std::vector<DefinedEffect> definedEffects()
{
    std::vector<DefinedEffect> effects = {
        {"invert", [](juce::Image& i) { tarvo::invert(i); },
         [](const Px& p) {
             return Px{255 - p.b, 255 - p.g, 255 - p.r, p.a};
         }},
        {"sepia", [](juce::Image& i) { tarvo::sepia(i); }, sepiaOf},
    };
    // Gentle and strong settings both ways, shifts far past ±255 (contrast 99.5), and full contrast.
    const std::pair<float, float> settings[] = {
        {20.0f, 0.0f},   {0.0f, 50.0f},    {10.0f, 50.0f}, {0.0f, -50.0f},  {-35.0f, -80.0f},
        {100.0f, 99.5f}, {-100.0f, 99.5f}, {0.0f, 100.0f}, {30.0f, 100.0f}, {-100.0f, 100.0f}};
    for (const auto& [brightness, contrast] : settings)
    {
        // The 65536-entry table is held through a shared_ptr, so copies of the expectation
        // function share one table.
        const auto table = std::make_shared<std::vector<int>>(brightnessContrastTable(brightness, contrast));
        // Threshold mode is chosen exactly at contrast 100, the one setting that makes divide 0 in
        // the table.
        const bool threshold = contrast == 100.0f;
        effects.push_back(
            {"brightnessContrast " + std::to_string(brightness) + ", " + std::to_string(contrast),
             [brightness = brightness, contrast = contrast](juce::Image& i)
             { tarvo::brightnessContrast(i, brightness, contrast); },
             [table, threshold](const Px& p) { return brightnessContrastOf(*table, threshold, p); }});
    }
    return effects;
}

void expectDefinedResult(const DefinedEffect& effect, juce::Image image, const std::string& what)
{
    // The image is taken by value, and every pixel's result is compared with the definition
    // applied to its own original.
    const auto before = pixelsOf(image);
    effect.effect(image);
    const auto after = pixelsOf(image);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i], effect.expected(before[i])) << effect.name << ", " << what << ", pixel " << i;
}

// ARGB rows go through wide kernels eight pixels at a time where the processor
// has them, and the rest of each row through the plain loop: every width up
// to 40 meets both, and every pixel must still come out by the definition.
TEST(ColourEffects, EveryPixelByTheDefinitionInRowsOfEveryWidth)
{
    // Each effect runs in both formats on every width from 1 to 40.
    for (const auto& effect : definedEffects())
        for (auto format : {argb, rgb})
            for (int width = 1; width <= 40; ++width)
                expectDefinedResult(effect,
                                    tarvo::test::patternImage(format, width, 3, static_cast<uint32_t>(width)),
                                    "width " + std::to_string(width) + ", format " + std::to_string(format));
}

TEST(ColourEffects, EveryPixelByTheDefinitionOverEveryChannelValue)
{
    for (const auto& effect : definedEffects())
        expectDefinedResult(effect, sweepImage(), "sweep");
}

TEST(HueSaturationLightness, NeutralSettingsKeepEveryPixel)
{
    for (auto format : {argb, rgb})
    {
        auto image = tarvo::test::patternImage(format, 9, 4);
        const auto original = pixelsOf(image);
        tarvo::hueSaturationLightness(image, 0.0f, 100.0f, 0.0f);
        EXPECT_EQ(pixelsOf(image), original);
        // Hue 360 is a full turn and must act like hue 0. Saturation 100 and lightness 0 are the
        // settings that change nothing.
        tarvo::hueSaturationLightness(image, 360.0f, 100.0f, 0.0f);
        EXPECT_EQ(pixelsOf(image), original);
    }
}

TEST(HueSaturationLightness, EachSettingByItsFormula)
{
    // (R 100, G 150, B 200) has grey 140.
    const Px colour{200, 150, 100, 255};
    struct Case
    {
        const char* name;
        float hue, saturation, lightness;
        Px before, after;
    };
    const Case cases[] = {
        {"saturation 0 gives the grey", 0, 0, 0, colour, {140, 140, 140, 255}},
        // s = ((200 − 100)·3 + 100)·1024 / 100 = 4096: c' = 4·(c − 140) + 140.
        {"saturation 200 quadruples the distance from grey", 0, 200, 0, colour, {255, 180, 0, 255}},
        {"hue 120 turns red into green", 120, 100, 0, {0, 0, 255, 255}, {0, 255, 0, 255}},
        {"hue 180 turns red into cyan", 180, 100, 0, {0, 0, 255, 255}, {255, 255, 0, 255}},
        {"hue -240 is hue 120", -240, 100, 0, {0, 0, 255, 255}, {0, 255, 0, 255}},
        // E = 255: (255·255) >> 8 = 254.
        {"lightness 100", 0, 100, 100, colour, {254, 254, 254, 255}},
        // E = 127: (127·255 + c·128) >> 8.
        {"lightness 50", 0, 100, 50, colour, {226, 201, 176, 255}},
        {"lightness -50", 0, 100, -50, colour, {100, 75, 50, 255}},
        // E = 127.5·128 / 255 = 64: (64·255 + c·191) >> 8; alpha 64 + (192·128 >> 8).
        {"lightness on a translucent pixel raises its alpha",
         0,
         100,
         50,
         {40, 30, 20, 128},
         {93, 86, 78, 160}},
    };
    for (const auto& c : cases)
    {
        auto image = filledImage(argb, 1, 1, c.before);
        tarvo::hueSaturationLightness(image, c.hue, c.saturation, c.lightness);
        EXPECT_EQ(pixelAt(image, 0, 0), c.after) << c.name;
    }
}

TEST(FillColour, WritesTheColoursBytesUnpremultiplied)
{
    const auto colour = juce::Colour(0x80ff4020u);
    // 0x80ff4020 is alpha 0x80 with R ff, G 40, B 20. The bytes are stored as they are, not
    // multiplied by alpha, and RGB images get 255 for alpha.
    expectPixels([colour](juce::Image& i) { tarvo::fillColour(i, colour); },
                 {{"argb", {1, 2, 3, 4}, {0x20, 0x40, 0xff, 0x80}}});
    expectPixels([colour](juce::Image& i) { tarvo::fillColour(i, colour); },
                 {{"rgb", {1, 2, 3, 255}, {0x20, 0x40, 0xff, 255}}}, rgb);
}

TEST(GradientMap, GreyValuePicksTheGradientsColourAndAlphaStays)
{
    juce::ColourGradient gradient;
    gradient.addColour(0.0, juce::Colour(0xffff0000u));
    gradient.addColour(0.5, juce::Colour(0xff00ff00u));
    gradient.addColour(1.0, juce::Colour(0xff00ff00u));
    expectPixels([&gradient](juce::Image& i) { tarvo::gradientMap(i, gradient); },
                 {{"black: position 0", {0, 0, 0, 200}, {0, 0, 255, 200}},
                  // grey 38 + 76 + 14 = 128: position 0.5
                  {"mid grey: position 0.5", {128, 128, 128, 255}, {0, 255, 0, 255}},
                  {"white: position 255 / 256", {255, 255, 255, 255}, {0, 255, 0, 255}}});
}

TEST(GradientMap, TwoColourFormMapsBlackToTheFirst)
{
    expectPixels([](juce::Image& i)
                 { tarvo::gradientMap(i, juce::Colour(0xff102030u), juce::Colour(0xffffffffu)); },
                 {{"black", {0, 0, 0, 255}, {0x30, 0x20, 0x10, 255}}});
}

TEST(GradientMap, EmptyGradientChangesNothingAndALateFirstStopIsUsedBeforeIt)
{
    auto image = tarvo::test::patternImage(argb, 4, 4);
    const auto original = pixelsOf(image);
    // A gradient with no stops leaves every pixel as it was.
    tarvo::gradientMap(image, juce::ColourGradient{});
    EXPECT_EQ(pixelsOf(image), original);

    // Grey 50 lies at position 0.2, before the first stop.
    juce::ColourGradient late;
    late.addColour(0.3, juce::Colour(0xff0000ffu));
    late.addColour(1.0, juce::Colour(0xff00ff00u));
    // Before the first stop, the mapped colour is that stop's colour, here blue, written as {255,
    // 0, 0}.
    expectPixels([&late](juce::Image& i) { tarvo::gradientMap(i, late); },
                 {{"grey before the first stop", {50, 50, 50, 255}, {255, 0, 0, 255}}});
}

TEST(ColourEffects, LeaveSingleChannelImagesAlone)
{
    const std::vector<std::pair<const char*, Effect>> effects = {
        {"invert", [](juce::Image& i) { tarvo::invert(i); }},
        {"sepia", [](juce::Image& i) { tarvo::sepia(i); }},
        {"gamma", [](juce::Image& i) { tarvo::gamma(i, 2.0f); }},
        {"contrast", [](juce::Image& i) { tarvo::contrast(i, 50.0f); }},
        {"brightnessContrast", [](juce::Image& i) { tarvo::brightnessContrast(i, 10.0f, 10.0f); }},
        {"hueSaturationLightness",
         [](juce::Image& i) { tarvo::hueSaturationLightness(i, 10.0f, 50.0f, 10.0f); }},
        {"fillColour", [](juce::Image& i) { tarvo::fillColour(i, juce::Colours::red); }},
    };
    for (const auto& [name, effect] : effects)
    {
        // The 3 × 3 single-channel image must come through each effect unchanged.
        auto image = filledImage(juce::Image::SingleChannel, 3, 3, {90, 90, 90, 90});
        effect(image);
        EXPECT_EQ(pixelAt(image, 1, 1), (Px{90, 90, 90, 90})) << name;
        juce::Image invalid;
        // Each effect is also run on a default-constructed, invalid image.
        effect(invalid); // no crash
    }
}

TEST(GoldenRatioColour, HueStepsByTheGoldenRatioAtFixedSaturationAndBrightness)
{
    // HSV (fraction of i·0.618…, 0.8, 0.95) in bytes: value 242, minimum 48.
    struct Case
    {
        int index;
        juce::uint8 r, g, b;
    };
    // Index −1 gives the same colour as hue fraction 0.382, the positive fractional part of
    // −0.618. That hue lies between green and cyan, so blue rises to 105.
    const Case cases[] = {{0, 242, 48, 48}, {1, 48, 105, 242}, {2, 162, 242, 48}, {-1, 48, 242, 105}};
    for (const auto& c : cases)
    {
        const auto colour = tarvo::goldenRatioColour(c.index);
        EXPECT_EQ(colour.getRed(), c.r) << c.index;
        EXPECT_EQ(colour.getGreen(), c.g) << c.index;
        EXPECT_EQ(colour.getBlue(), c.b) << c.index;
        EXPECT_EQ(colour.getAlpha(), 255) << c.index;
    }
}
} // namespace
