// The memory cache's bound and order of eviction, the private disk-cache
// folder, and the reader of tile files.

#include "TileFixtures.h"
#include "gui/PrivateFolder.h"
#include "gui/TileImageDecoder.h"
#include "gui/TileMemoryCache.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::test
{
namespace
{
juce::Image tileOf(juce::Colour colour, int side = 256)
{
    juce::Image image(juce::Image::ARGB, side, side, false);
    image.clear(image.getBounds(), colour);
    return image;
}

constexpr size_t tileBytes = 256 * 256 * 4;

TEST(TileMemoryCache, TheTileUsedLongestAgoGoesFirst)
{
    TileMemoryCache cache(3 * tileBytes);
    cache.store("a", tileOf(juce::Colours::red));
    cache.store("b", tileOf(juce::Colours::green));
    cache.store("c", tileOf(juce::Colours::blue));
    EXPECT_TRUE(cache.find("a").isValid()); // a is now the latest used
    cache.store("d", tileOf(juce::Colours::white));

    EXPECT_FALSE(cache.contains("b"));
    for (const char* kept : {"a", "c", "d"})
        EXPECT_TRUE(cache.contains(kept)) << kept;
    EXPECT_EQ(cache.getSizeBytes(), 3 * tileBytes);
    EXPECT_FALSE(cache.find("b").isValid());
}

TEST(TileMemoryCache, ReplacingATileCountsItsNewSizeAndALoweredLimitEvicts)
{
    TileMemoryCache cache(4 * tileBytes);
    cache.store("a", tileOf(juce::Colours::red));
    cache.store("b", tileOf(juce::Colours::red));
    cache.store("a", tileOf(juce::Colours::green, 512)); // four tiles' worth
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_EQ(cache.find("a").getPixelAt(0, 0), juce::Colours::green);
    EXPECT_EQ(cache.getSizeBytes(), 4 * tileBytes);

    cache.setLimitBytes(tileBytes);
    EXPECT_EQ(cache.getNumTiles(), 1); // the newest stays even when it alone is larger
    cache.store("c", tileOf(juce::Colours::blue));
    EXPECT_EQ(cache.getNumTiles(), 1);
    EXPECT_TRUE(cache.contains("c"));
    cache.clear();
    EXPECT_EQ(cache.getSizeBytes(), 0u);
}

TEST(TileMemoryCache, TheDefaultLimitHoldsTwoHundredAndFiftySixTiles)
{
    TileMemoryCache cache;
    for (int i = 0; i < 300; ++i)
        cache.store(juce::String(i), tileOf(juce::Colours::black));
    EXPECT_EQ(cache.getNumTiles(), 256);
    EXPECT_TRUE(cache.contains("299"));
    EXPECT_FALSE(cache.contains("43"));
}

class PrivateFolderTest : public ::testing::Test
{
protected:
    static mode_t modeOf(const juce::File& file)
    {
        struct stat info = {};
        lstat(file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode;
    }

    const juce::File parent = freshFolder("shared");
    const juce::File name = parent.getChildFile("mapTiles-test");
};

TEST_F(PrivateFolderTest, AMissingFolderIsMadeForTheOwnerAlone)
{
    const auto folder = openPrivateFolder(parent, "mapTiles-test");
    ASSERT_EQ(folder, name);
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(openPrivateFolder(parent, "mapTiles-test"), name); // and used again
}

TEST_F(PrivateFolderTest, AnythingElseUnderTheNameIsRefusedAndLeftAlone)
{
    const auto elsewhere = freshFolder("elsewhere");
    chmod(elsewhere.getFullPathName().toRawUTF8(), 0700);
    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to a private folder",
         [&] {
             ASSERT_EQ(symlink(elsewhere.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()),
                       0);
         }},
        {"a folder others may enter",
         [&]
         {
             ASSERT_TRUE(name.createDirectory());
             chmod(name.getFullPathName().toRawUTF8(), 0755);
         }},
        {"a folder others may write to",
         [&]
         {
             ASSERT_TRUE(name.createDirectory());
             chmod(name.getFullPathName().toRawUTF8(), 0773);
         }},
        {"a file", [&] { ASSERT_TRUE(name.replaceWithText("x")); }},
        {"another user's folder",
         [&]
         {
             ASSERT_TRUE(name.createDirectory());
             chmod(name.getFullPathName().toRawUTF8(), 0700);
             if (chown(name.getFullPathName().toRawUTF8(), geteuid() + 1, getegid()) != 0)
                 GTEST_SKIP() << "cannot give a folder away without rights";
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        unlink(name.getFullPathName().toRawUTF8());
        name.deleteRecursively(false);
        c.plant();
        EXPECT_EQ(openPrivateFolder(parent, "mapTiles-test"), juce::File());
        EXPECT_TRUE(name.exists() || name.isSymbolicLink());
    }
    EXPECT_EQ(openPrivateFolder(parent, "../escape"), juce::File());
    EXPECT_EQ(perUserFolderName("mapTiles"), "mapTiles-" + juce::String(static_cast<juce::int64>(geteuid())));
}

TEST(TileImageDecoder, ReadsTheSizeFromPngAndJpegHeaders)
{
    int width = 0, height = 0;
    const auto png = pngTile(juce::Colours::red, 300, 17);
    ASSERT_TRUE(TileImageDecoder::readSize(png.data(), png.size(), width, height));
    EXPECT_EQ(juce::Point<int>(width, height), juce::Point<int>(300, 17));

    const auto jpeg = jpegTile(juce::Colours::red);
    ASSERT_TRUE(TileImageDecoder::readSize(jpeg.data(), jpeg.size(), width, height));
    EXPECT_EQ(juce::Point<int>(width, height), juce::Point<int>(256, 256));

    for (const std::string& bad :
         {std::string(), std::string("GIF89a......"), png.substr(0, 20), jpeg.substr(0, 30)})
        EXPECT_FALSE(TileImageDecoder::readSize(bad.data(), bad.size(), width, height)) << bad.size();
}

TEST(TileImageDecoder, ReadsProgressiveGreyAndTransparentTiles)
{
    const juce::File seeds(TARVO_TILE_SEEDS);
    struct Case
    {
        const char* file;
        int width, height;
        juce::Point<int> pixel;
        juce::Colour colour;
    };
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
        const auto image = TileImageDecoder::decode(data.getData(), data.getSize());
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, c.width, c.height));
        const auto colour = image.getPixelAt(c.pixel.x, c.pixel.y);
        EXPECT_TRUE(nearlySameColour(colour, c.colour, 12)) << colour.toDisplayString(true);
        EXPECT_EQ(colour.getAlpha(), c.colour.getAlpha());
    }
}

TEST(TileImageDecoder, DecodesOnlyTilesOfABoundedSize)
{
    const auto png = pngTile(juce::Colours::red);
    EXPECT_EQ(TileImageDecoder::decode(png.data(), png.size()).getPixelAt(3, 3), juce::Colours::red);
    const auto wide = pngTile(juce::Colours::red, 1025, 1);
    EXPECT_FALSE(TileImageDecoder::decode(wide.data(), wide.size()).isValid());

    juce::GIFImageFormat gif; // a format the framework reads, but no tile of ours
    juce::Image image(juce::Image::RGB, 4, 4, true);
    juce::MemoryOutputStream stream;
    if (gif.writeImageToStream(image, stream))
    {
        EXPECT_FALSE(TileImageDecoder::decode(stream.getData(), stream.getDataSize()).isValid());
    }
}
} // namespace
} // namespace tarvo::test
