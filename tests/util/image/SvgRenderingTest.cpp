// renderSvg: a filled circle drawn to fit and centred, blank images for text
// that is no SVG, and rendering from a thread other than the message thread.

#include "util/image/SvgRendering.h"

#include "PixelBytes.h"
#include "support/MessagePump.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using tarvo::test::pixelAt;
using tarvo::test::Px;

const char* const circle =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <circle cx="5" cy="5" r="4" fill="#ff0000"/>
</svg>)";

const Px red{0, 0, 255, 255};
const Px clear{0, 0, 0, 0};

TEST(RenderSvg, FilledCircleAtTheCentreAndClearCorners)
{
    const auto image = tarvo::renderSvg(circle, 20, 20);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(pixelAt(image, 10, 10), red);
    EXPECT_EQ(pixelAt(image, 10, 3), red); // radius 8 after scaling by 2
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}})
        EXPECT_EQ(pixelAt(image, x, y), clear) << x << ", " << y;
}

TEST(RenderSvg, KeepsProportionsAndCentresInAWideImage)
{
    // Fitted into 40 × 20: the 20 × 20 drawing spans x 10..30.
    const auto image = tarvo::renderSvg(circle, 40, 20);
    EXPECT_EQ(pixelAt(image, 20, 10), red);
    EXPECT_EQ(pixelAt(image, 13, 10), red);
    EXPECT_EQ(pixelAt(image, 5, 10), clear);
    EXPECT_EQ(pixelAt(image, 35, 10), clear);
}

TEST(RenderSvg, TextThatIsNoSvgGivesABlankImage)
{
    for (const auto* text : {"not xml <", "", "<svg", "<note>no drawing</note>"})
    {
        const auto image = tarvo::renderSvg(text, 8, 6);
        ASSERT_TRUE(image.isValid()) << text;
        EXPECT_EQ(image.getWidth(), 8);
        EXPECT_EQ(image.getHeight(), 6);
        for (const auto& p : tarvo::test::pixelsOf(image))
            EXPECT_EQ(p, clear) << text;
    }
    EXPECT_FALSE(tarvo::renderSvg(circle, 0, 10).isValid());
}

TEST(RenderSvg, FromAnotherThreadWhileTheMessageLoopRuns)
{
    std::atomic<bool> done{false};
    juce::Image image;
    std::thread worker(
        [&]
        {
            image = tarvo::renderSvg(circle, 20, 20);
            done = true;
        });
    const auto finished = tarvo::test::pumpMessagesUntil([&] { return done.load(); }, 30000);
    while (!done) // the worker waits for the message loop: keep it running until it is out
        tarvo::test::pumpMessagesFor(100);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(pixelAt(image, 10, 10), red);
    EXPECT_EQ(pixelAt(image, 0, 0), clear);
}
} // namespace
