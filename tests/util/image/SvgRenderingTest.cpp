// renderSvg: a filled circle drawn to fit and centred, blank images for text
// that is no SVG, rendering from a thread other than the message thread, deep
// nesting and endless references on a thread with a Windows-sized stack, and
// embedded images read safely.

#include "util/image/SvgRendering.h"

#include "EncodedImage.h"
#include "PixelBytes.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"
#include "util/image/SvgDocument.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using tarvo::test::pixelAt;
using tarvo::test::Px;

// A 10 × 10 drawing with a circle of radius 4 at its centre, which leaves the corners transparent.
const char* const circle =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <circle cx="5" cy="5" r="4" fill="#ff0000"/>
</svg>)";

// Px fields run b, g, r, a, so red is r 255 at full alpha, and clear has every byte at 0.
const Px red{0, 0, 255, 255};
const Px clear{0, 0, 0, 0};

// At 20 × 20 the scale is 2: the centre is (10, 10) and the corners lie about 14 pixels from it,
// outside radius 8.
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
    // 7 pixels left of the centre at (20, 10), so inside radius 8; (5, 10) lies left of the
    // drawing, which starts at x 10.
    EXPECT_EQ(pixelAt(image, 13, 10), red);
    EXPECT_EQ(pixelAt(image, 5, 10), clear);
    EXPECT_EQ(pixelAt(image, 35, 10), clear);
}

TEST(RenderSvg, TextThatIsNoSvgGivesABlankImage)
{
    // Text that is not XML, empty text, an unclosed tag, and XML whose root is not svg: each gives
    // a transparent image of the requested size.
    for (const auto* text : {"not xml <", "", "<svg", "<note>no drawing</note>"})
    {
        const auto image = tarvo::renderSvg(text, 8, 6);
        ASSERT_TRUE(image.isValid()) << text;
        EXPECT_EQ(image.getWidth(), 8);
        EXPECT_EQ(image.getHeight(), 6);
        for (const auto& p : tarvo::test::pixelsOf(image))
            EXPECT_EQ(p, clear) << text;
    }
    // A zero width gives an invalid image, not a blank one.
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
    // Messages are pumped here while the worker renders, until it reports done or the limit runs
    // out.
    const auto finished = tarvo::test::pumpMessagesUntil([&] { return done.load(); }, 30000);
    while (!done) // the worker waits for the message loop: keep it running until it is out
        tarvo::test::pumpMessagesFor(100);
    // The earlier loop has already waited for done, so the join cannot block.
    worker.join();
    // Checked only after the join, so the worker is joined even if the first wait timed out.
    ASSERT_TRUE(finished);
    EXPECT_EQ(pixelAt(image, 10, 10), red);
    EXPECT_EQ(pixelAt(image, 0, 0), clear);
}
/** Windows gives a thread 1 MiB of stack; the sanitizers' frames are larger. */
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t threadStackBytes = 4 * 1024 * 1024;
#else
// 1 MiB, the stack the comment above names.
constexpr size_t threadStackBytes = 1024 * 1024;
#endif

/** renderSvg on a thread with a 1 MiB stack, the message loop running here. */
juce::Image renderOnSmallStack(const juce::String& text, int width = 20, int height = 20)
{
    // A juce::Thread, since its constructor accepts a stack size.
    struct Renderer : juce::Thread
    {
        Renderer(const juce::String& t, int w, int h)
            : juce::Thread("SvgRenderer", threadStackBytes)
            , svg(t)
            , width(w)
            , height(h)
        {
        }
        void run() override
        {
            image = tarvo::renderSvg(svg, width, height);
            done = true;
        }
        const juce::String svg;
        const int width, height;
        juce::Image image;
        // Atomic because this thread polls it while run writes it.
        std::atomic<bool> done{false};
    } renderer(text, width, height);
    EXPECT_TRUE(renderer.startThread());
    EXPECT_TRUE(tarvo::test::pumpMessagesUntil([&] { return renderer.done.load(); }, 120000));
    while (!renderer.done) // the renderer waits for the message loop: keep it running until it is out
        tarvo::test::pumpMessagesFor(100);
    // -1 waits with no time limit; done is already set, so run has returned or is about to.
    renderer.stopThread(-1);
    return renderer.image;
}

juce::String repeated(const juce::String& text, int count)
{
    return juce::String::repeatedString(text, count);
}

// Declares the xlink namespace so that xlink:href works on uses and images; the same 10 × 10
// viewBox as circle.
const juce::String svgStart =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(width="10" height="10" viewBox="0 0 10 10">)";
// Covers the whole viewBox, so pixel (10, 10) of a 20 × 20 image is red whenever the square is
// drawn.
const juce::String redSquare = R"(<rect width="10" height="10" fill="#ff0000"/>)";

/** A red square below `levels` elements opened by `open` and closed by
    `close`, after what goes `before` them. */
juce::String nested(int levels, const juce::String& open, const juce::String& close,
                    const juce::String& before = {})
{
    // For example, nested(2, "<g>", "</g>") gives svgStart, <g><g>, the square, </g></g>, then
    // </svg>.
    return svgStart + before + repeated(open, levels) + redSquare + repeated(close, levels) + "</svg>";
}

TEST(RenderSvg, NestingUpToTheLimitDrawsOnAOneMebibyteStackAndDeeperIsRefused)
{
    // The root is at depth 1, so the square sits at depth levels + 2.
    const int levels = tarvo::SvgDocument::maxElementDepth - 2;
    const juce::String clip = R"(<defs><clipPath id="c"><rect width="10" height="10"/></clipPath></defs>)";
    struct Case
    {
        const char* what;
        juce::String open, close, before;
    };
    // Each element kind that can nest (group, transformed group with opacity, inner svg, link,
    // clipped group) is held to the same depth limit.
    const Case cases[] = {
        {"groups", "<g>", "</g>", ""},
        {"transformed groups", R"svg(<g transform="translate(0.01,0)" opacity="1">)svg", "</g>", ""},
        {"documents", R"(<svg width="10" height="10" viewBox="0 0 10 10">)", "</svg>", ""},
        {"links", "<a>", "</a>", ""},
        {"clipped groups", R"svg(<g clip-path="url(#c)">)svg", "</g>", clip},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The deepest allowed document must draw on the small stack without overflowing it.
        const auto drawn = renderOnSmallStack(nested(levels, c.open, c.close, c.before));
        EXPECT_EQ(pixelAt(drawn, 10, 10), red);
        const auto refused = renderOnSmallStack(nested(levels + 1, c.open, c.close, c.before));
        // One level deeper, the square must not appear.
        EXPECT_EQ(pixelAt(refused, 10, 10), clear);
    }

    // Text spans as deep as allowed, drawn where a <use> as deep names them.
    const juce::String text = R"(<g><text id="t" font-size="8" y="8">)" + repeated("<tspan>W", levels - 2) +
                              repeated("</tspan>", levels - 2) + "</text></g>";
    // The use sits as deep as the square above, and its referenced text brings deep spans with it;
    // only a valid image, with no crash, is required.
    const auto deepUse = svgStart + text + repeated("<g>", levels) + R"(<use xlink:href="#t"/>)" +
                         repeated("</g>", levels) + "</svg>";
    EXPECT_TRUE(renderOnSmallStack(deepUse).isValid());
}

TEST(RenderSvg, HundredsOfKilobytesOfNestingAreRefusedWithoutRecursion)
{
    // The framework's parser recursed once per level: this overflowed 8 MiB.
    const auto deep = nested(200000, "<g>", "</g>");
    // Seven characters per level, confirming that the document is as large as the test's name
    // says.
    ASSERT_GT(deep.length(), 600000);
    // Refused for depth, so every pixel of the 8 × 8 image stays transparent.
    for (const auto& p : tarvo::test::pixelsOf(renderOnSmallStack(deep, 8, 8)))
        EXPECT_EQ(p, clear);
}

TEST(RenderSvg, ReferencesThatGoRoundAreCutAndOthersKept)
{
    struct Case
    {
        const char* what;
        juce::String body;
    };
    const juce::String square = R"(<rect id="r" width="10" height="10" fill="#ff0000"/>)";
    const Case cases[] = {
        {"a use naming itself", R"(<use id="u" xlink:href="#u"/>)" + redSquare},
        {"two uses naming each other",
         R"(<use id="u" xlink:href="#v"/><use id="v" xlink:href="#u"/>)" + redSquare},
        {"a long chain of uses",
         []
             {
                 // Builds the chain u0 → u1 → … → u299 → u300; the last link names no element.
                 juce::String uses;
                 for (int i = 0; i < 300; ++i)
                     uses << "<use id=\"u" << i << "\" xlink:href=\"#u" << (i + 1) << "\"/>";
                 return uses;
             }() +
             redSquare},
        {"a clip path that clips its own group",
         R"svg(<clipPath id="c"><g><g><rect width="10" height="10" clip-path="url(#c)"/></g></g></clipPath>)svg"
         R"svg(<g clip-path="url(#c)">)svg" +
             redSquare + "</g>"},
        {"a clip path inside what it clips",
         R"svg(<g clip-path="url(#c)"><clipPath id="c"><g><rect width="10" height="10"/></g></clipPath>)svg" +
             redSquare + "</g>"},
        // The framework read past the end of these (seen with the sanitizers).
        {"a path ending in a line command without its number",
         R"svg(<path d="M0 0 L 1 1 H"/><path d="M0 0 V 1,"/>)svg" + redSquare},
        // The framework draws a use in the use's own style.
        {"a use of a square", "<defs>" + square + R"(</defs><use xlink:href="#r" fill="#ff0000"/>)"},
        {"a use of a use of a square",
         "<defs>" + square + R"(<use id="u" xlink:href="#r"/></defs><use xlink:href="#u" fill="#ff0000"/>)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case also draws a red square, directly or through a use, so red at the centre
        // shows that the loop was cut and the rest still drawn.
        EXPECT_EQ(pixelAt(renderOnSmallStack(svgStart + c.body + "</svg>"), 10, 10), red);
    }
}

TEST(RenderSvg, DocumentsThatWouldKeepTheDrawingBusyForLongAreRefused)
{
    // Each fill and each class makes the framework walk the whole document or
    // all its style text: thousands of them took it seconds to minutes.
    juce::String fills;
    // 10000 shapes, each naming a gradient that comes after them.
    for (int i = 0; i < 10000; ++i)
        fills << R"svg(<rect width="10" height="10" fill="url(#g)"/>)svg";
    const juce::String gradient =
        R"(<linearGradient id="g"><stop offset="0" stop-color="#ff0000"/></linearGradient>)";
    // 20000 rules in a single style element.
    const juce::String style = "<style>" + repeated(".a{fill:blue} ", 20000) + "</style>";
    struct Case
    {
        const char* what;
        juce::String body;
    };
    const Case cases[] = {
        {"shapes filled by a gradient defined after them", fills + gradient},
        {"shapes of a class in long style text",
         style + repeated(R"(<rect class="b" width="10" height="10"/>)", 5000)},
        {"many style elements",
         repeated("<style>" + repeated(".a{fill:blue} ", 100) + "</style>", 3000) + redSquare},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto svg = svgStart + c.body + "</svg>";
        // Refused while reading, so rendering draws nothing, not even the square of the third
        // case.
        EXPECT_EQ(tarvo::SvgDocument::read(svg), nullptr);
        EXPECT_EQ(pixelAt(renderOnSmallStack(svg), 10, 10), clear);
    }
    // A few hundred of them are drawn.
    juce::String some;
    // 300 such shapes stay within the limit, and the gradient's only stop is red.
    for (int i = 0; i < 300; ++i)
        some << R"svg(<rect width="10" height="10" fill="url(#g)"/>)svg";
    EXPECT_EQ(pixelAt(renderOnSmallStack(svgStart + some + gradient + "</svg>"), 10, 10), red);
}

TEST(SvgDocument, TextHoldingBytesThatAreNoUtf8IsReadAsUtf8)
{
    // A string made from outside bytes keeps them; the framework's string code
    // read past the end of such a value.
    const std::string bytes = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16)" +
                              std::string(40, '\xff') + R"("><rect width="10" height="10"/></svg>)";
    const auto text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    const auto document = tarvo::SvgDocument::read(text);
    ASSERT_NE(document, nullptr);
    const auto height = document->getStringAttribute("height");
    // The attribute read back must be valid UTF-8 and still begin with "16".
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(height.toRawUTF8(), int(height.getNumBytesAsUTF8())));
    EXPECT_TRUE(height.startsWith("16"));
}

juce::String dataAddress(const std::string& bytes, const char* type = "image/png")
{
    // A data address: "data:", the type, ";base64,", then the bytes encoded in base64.
    return juce::String("data:") + type + ";base64," + juce::Base64::toBase64(bytes.data(), bytes.size());
}

juce::String imageElement(const juce::String& attributes)
{
    // An image filling the whole viewBox.
    return svgStart + "<image x=\"0\" y=\"0\" width=\"10\" height=\"10\" " + attributes + "/></svg>";
}

TEST(RenderSvg, EmbeddedPngAndJpegImagesAreDrawn)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto green = tarvo::test::encodedImage(png, juce::Colours::lime, 4, 4);
    const auto blue = tarvo::test::encodedImage(jpeg, juce::Colours::blue, 16, 16);
    struct Case
    {
        const char* what;
        juce::String svg;
        Px colour;
    };
    // Colours are in b, g, r order: lime has g at 255, and blue has b at 255.
    const Case cases[] = {
        {"PNG by xlink:href", imageElement("xlink:href=\"" + dataAddress(green) + "\""), {0, 255, 0, 255}},
        {"PNG by href", imageElement("href=\"" + dataAddress(green) + "\""), {0, 255, 0, 255}},
        {"JPEG", imageElement("xlink:href=\"" + dataAddress(blue, "image/jpeg") + "\""), {255, 0, 0, 255}},
        {"PNG with line breaks in its data",
         imageElement("xlink:href=\"" + dataAddress(green).replace("AAA", "A\nA A") + "\""),
         {0, 255, 0, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto pixel = pixelAt(renderOnSmallStack(c.svg), 10, 10);
        // A tolerance of 8 allows for JPEG's lossy coding.
        EXPECT_NEAR(pixel.b, c.colour.b, 8);
        EXPECT_NEAR(pixel.g, c.colour.g, 8);
        EXPECT_NEAR(pixel.r, c.colour.r, 8);
        EXPECT_EQ(pixel.a, 255);
    }
}

TEST(RenderSvg, ImagesThatAreDamagedTooLargeOrFilesAreLeftOutAndTheRestDrawn)
{
    juce::PNGImageFormat png;
    auto damaged = tarvo::test::encodedImage(png, juce::Colours::lime, 64, 64);
    damaged[damaged.size() / 2] ^= 0x55; // the framework's PNG reader crashes on this
    // A real PNG on disk, so the file cases would find an image if file references were followed.
    const auto file = juce::File(tarvo::test::temporaryHome().string()).getChildFile("outside.png");
    const auto onDisk = tarvo::test::encodedImage(png, juce::Colours::lime, 4, 4);
    ASSERT_TRUE(file.replaceWithData(onDisk.data(), onDisk.size()));
    const auto small = dataAddress(tarvo::test::encodedImage(png, juce::Colours::lime, 4, 4));
    struct Case
    {
        const char* what;
        juce::String attributes;
    };
    const Case cases[] = {
        {"damaged PNG", "xlink:href=\"" + dataAddress(damaged) + "\""},
        {"GIF", "xlink:href=\"" + dataAddress("GIF89a\x01\x00\x01\x00", "image/gif") + "\""},
        {"an absolute file", "xlink:href=\"" + file.getFullPathName() + "\""},
        {"a file beside", "xlink:href=\"outside.png\""},
        {"a file address", "xlink:href=\"" + juce::URL(file).toString(false) + "\""},
        {"no base64", "xlink:href=\"data:image/png,abc\""},
        {"drawn too large", "xlink:href=\"" + small + "\" width=\"100000\""},
        {"drawn beyond any int", "xlink:href=\"" + small + "\" height=\"1e30\""},
        {"drawn at no size", "xlink:href=\"" + small + "\" height=\"0.5\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The image lies over the red square: where it is left out, red shows.
        const auto svg = svgStart + redSquare + "<image x=\"0\" y=\"0\" " +
                         (c.attributes.contains("width=") || c.attributes.contains("height=")
                              ? ""
                              : "width=\"10\" height=\"10\" ") +
                         c.attributes + "/></svg>";
        EXPECT_EQ(pixelAt(renderOnSmallStack(svg), 10, 10), red);
    }
}

TEST(SvgDocument, EmbeddedImagesAndTheirUsesStayWithinThePixelBudget)
{
    // 1024 × 1024 pixels each: sixteen fit the budget, the image included.
    juce::PNGImageFormat png;
    const auto large = dataAddress(tarvo::test::encodedImage(png, juce::Colours::lime, 1024, 1024));
    juce::String uses;
    for (int i = 0; i < 40; ++i)
        uses << "<use xlink:href=\"#i\"/>";
    const auto document = tarvo::SvgDocument::read(svgStart + "<defs><image id=\"i\" xlink:href=\"" + large +
                                                   "\"/></defs>" + uses + "</svg>");
    ASSERT_NE(document, nullptr);
    int linked = 0;
    for (auto* use : document->getChildWithTagNameIterator("use"))
        linked += use->hasAttribute("xlink:href") ? 1 : 0;
    // Fifteen uses keep their link and, with the image itself, make sixteen images; the other 25
    // uses lose xlink:href.
    EXPECT_EQ(linked, 15);
    const auto* image = document->getChildByName("defs")->getChildByName("image");
    ASSERT_NE(image, nullptr);
    // The image element itself keeps its data.
    EXPECT_TRUE(image->getStringAttribute("xlink:href").startsWith("data:image/png;base64,"));

    // A second image past the budget is left out.
    const auto two = tarvo::SvgDocument::read(
        svgStart + repeated("<image xlink:href=\"" + large + "\" width=\"4096\" height=\"4096\"/>", 2) +
        "</svg>");
    ASSERT_NE(two, nullptr);
    // Only the first 4096 × 4096 image remains as a child.
    EXPECT_EQ(two->getNumChildElements(), 1);
}
} // namespace
