// The memory cache's bound and order of eviction, and the private disk-cache
// folder.

#include "TileFixtures.h"
#include "gui/PrivateFolder.h"
#include "gui/TileMemoryCache.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::test
{
namespace
{
// Builds a solid square image of the given colour; at the default side of 256 the tests expect the
// cache to count it as exactly tileBytes.
juce::Image tileOf(juce::Colour colour, int side = 256)
{
    juce::Image image(juce::Image::ARGB, side, side, false);
    image.clear(image.getBounds(), colour);
    return image;
}

// Bytes counted for one 256-pixel tile at four bytes a pixel; a 512-pixel tile counts as four of
// these.
constexpr size_t tileBytes = 256 * 256 * 4;

TEST(TileMemoryCache, TheTileUsedLongestAgoGoesFirst)
{
    // The limit fits exactly three tiles, so the fourth store must evict one; the find on "a"
    // refreshes it and leaves "b" as the one used longest ago.
    TileMemoryCache cache(3 * tileBytes);
    cache.store("a", tileOf(juce::Colours::red));
    cache.store("b", tileOf(juce::Colours::green));
    cache.store("c", tileOf(juce::Colours::blue));
    EXPECT_TRUE(cache.find("a").isValid()); // a is now the latest used
    cache.store("d", tileOf(juce::Colours::white));

    EXPECT_FALSE(cache.contains("b"));
    for (const char* kept : {"a", "c", "d"})
        EXPECT_TRUE(cache.contains(kept)) << kept;
    // After one eviction the size sits exactly at the limit: three tiles of tileBytes each.
    EXPECT_EQ(cache.getSizeBytes(), 3 * tileBytes);
    EXPECT_FALSE(cache.find("b").isValid());
}

TEST(TileMemoryCache, ReplacingATileCountsItsNewSizeAndALoweredLimitEvicts)
{
    // The sum here is 2 tiles after "a" and "b". Replacing "a" with a 512 tile gives 4 + 1 = 5,
    // over the limit of 4, so "b" goes. If the old "a" were still counted, the total would be 6
    // and the size check below would fail.
    TileMemoryCache cache(4 * tileBytes);
    cache.store("a", tileOf(juce::Colours::red));
    cache.store("b", tileOf(juce::Colours::red));
    cache.store("a", tileOf(juce::Colours::green, 512)); // four tiles' worth
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_EQ(cache.find("a").getPixelAt(0, 0), juce::Colours::green);
    EXPECT_EQ(cache.getSizeBytes(), 4 * tileBytes);

    // Lowering the limit evicts at once. "a" alone is four times the new limit, yet it is kept as
    // the newest tile.
    cache.setLimitBytes(tileBytes);
    EXPECT_EQ(cache.getNumTiles(), 1); // the newest stays even when it alone is larger
    // The new tile displaces "a", so one tile is still held and it is "c".
    cache.store("c", tileOf(juce::Colours::blue));
    EXPECT_EQ(cache.getNumTiles(), 1);
    EXPECT_TRUE(cache.contains("c"));
    cache.clear();
    EXPECT_EQ(cache.getSizeBytes(), 0u);
}

// 300 stores of equal tiles leave 256, so the first 44 keys, "0" to "43", are evicted, and "43" is
// the last of them.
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
    // lstat reports a symbolic link itself rather than its target. If the call fails, the zeroed
    // struct yields a mode of 0.
    static mode_t modeOf(const juce::File& file)
    {
        struct stat info = {};
        lstat(file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode;
    }

    // Each test gets a fresh parent folder. name is the path that openPrivateFolder is expected to
    // return for "mapTiles-test".
    const juce::File parent = freshFolder("shared");
    const juce::File name = parent.getChildFile("mapTiles-test");
};

TEST_F(PrivateFolderTest, AMissingFolderIsMadeForTheOwnerAlone)
{
    const auto folder = openPrivateFolder(parent, "mapTiles-test");
    ASSERT_EQ(folder, name);
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    // Only the owner may read, write or enter the folder: the permission bits must be exactly
    // 0700.
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(openPrivateFolder(parent, "mapTiles-test"), name); // and used again
}

TEST_F(PrivateFolderTest, AnythingElseUnderTheNameIsRefusedAndLeftAlone)
{
    const auto elsewhere = freshFolder("elsewhere");
    // The link's target is itself private, so the refusal must come from the name being a link.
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
             // Mode 0773 lets others write to the folder, and the group too.
             chmod(name.getFullPathName().toRawUTF8(), 0773);
         }},
        {"a file", [&] { ASSERT_TRUE(name.replaceWithText("x")); }},
        {"another user's folder",
         [&]
         {
             ASSERT_TRUE(name.createDirectory());
             chmod(name.getFullPathName().toRawUTF8(), 0700);
             // Giving a folder to another user needs privilege, so an ordinary run skips this
             // case.
             if (chown(name.getFullPathName().toRawUTF8(), geteuid() + 1, getegid()) != 0)
                 GTEST_SKIP() << "cannot give a folder away without rights";
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the previous case. unlink removes a link or file without following it, and
        // deleteRecursively removes a folder.
        unlink(name.getFullPathName().toRawUTF8());
        name.deleteRecursively(false);
        c.plant();
        EXPECT_EQ(openPrivateFolder(parent, "mapTiles-test"), juce::File());
        // The refused entry must still be there. The link case is checked through isSymbolicLink
        // as well.
        EXPECT_TRUE(name.exists() || name.isSymbolicLink());
    }
    // A name that steps out of the parent is refused.
    EXPECT_EQ(openPrivateFolder(parent, "../escape"), juce::File());
    // The effective user id is appended after a dash; for uid 1000 this gives "mapTiles-1000".
    EXPECT_EQ(perUserFolderName("mapTiles"), "mapTiles-" + juce::String(static_cast<juce::int64>(geteuid())));
}

} // namespace
} // namespace tarvo::test
