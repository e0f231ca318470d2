// Files overwritten in place: same file, new contents, nothing of the old
// ones beyond the new end.

#include "util/files/OverwriteFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using tarvo::test::ScratchFolder;

// Reads the whole file back into one block so that length and every byte can be compared with what
// was written in a single check.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

TEST(OverwriteFileWithData, LeavesExactlyTheNewBytesForEveryLength)
{
    ScratchFolder scratch;
    const auto file = scratch / "data.bin";
    // Each pair is the old length, then the new one. 100 to 10 checks that the bytes past the new
    // end are cut off. 10 to 100 checks that the file grows. 100 to 0 and 0 to 0 check that an
    // empty write leaves an empty file. 40000 to 20000 repeats the shrink with large sizes.
    const std::vector<std::pair<size_t, size_t>> lengths{
        {100, 10}, {10, 100}, {100, 0}, {0, 0}, {40000, 20000}};
    for (const auto& [before, after] : lengths)
    {
        // A MemoryBlock made with false is not zeroed, so both loops below set every byte. The new
        // bytes cycle through 'a' to 'z' (byte 27 is 'b'), so they never match the old 'o' and a
        // stale or shifted byte shows.
        juce::MemoryBlock old(before, false), fresh(after, false);
        for (size_t i = 0; i < before; ++i)
            old[i] = 'o';
        for (size_t i = 0; i < after; ++i)
            fresh[i] = static_cast<char>('a' + i % 26);
        // The old contents are written by other code first; if that fails, the round stops,
        // because the check below would then prove nothing.
        ASSERT_TRUE(file.replaceWithData(old.getData(), old.getSize()));

        EXPECT_TRUE(tarvo::overwriteFileWithData(file, fresh)) << before << " -> " << after;
        EXPECT_EQ(bytesOf(file), fresh) << before << " -> " << after;
    }
}

// An overwrite in place must keep the same inode, the same mode and every other name of the file.
TEST(OverwriteFileWithData, WritesInPlaceKeepingTheFilesIdentity)
{
    ScratchFolder scratch;
    const auto file = scratch / "data.bin";
    const auto link = scratch / "hard-link.bin";
    ASSERT_TRUE(file.replaceWithText("old old old"));
    // The hard link is a second name for the same inode. If the file were replaced by a new one
    // renamed over the old name, the link would still read "old old old".
    ASSERT_EQ(::link(file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A replacement created anew would pass the mode check below only if it copied this exact
    // mode.
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0640), 0);
    struct stat before
    {
    }, after{};
    ::stat(file.getFullPathName().toRawUTF8(), &before);

    EXPECT_TRUE(tarvo::overwriteFileWithData(file, "new", 3));
    ::stat(file.getFullPathName().toRawUTF8(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(link.loadFileAsString(), "new");
}

// A missing file is created, but a missing parent folder makes the call fail without creating any
// folder. A folder as the target also fails. A null pointer fails when bytes are asked for, but
// with length 0 it writes an empty file.
TEST(OverwriteFileWithData, CreatesAMissingFileButNotItsFolder)
{
    ScratchFolder scratch;
    EXPECT_TRUE(tarvo::overwriteFileWithData(scratch / "new.bin", "abc", 3));
    EXPECT_EQ((scratch / "new.bin").loadFileAsString(), "abc");

    EXPECT_FALSE(tarvo::overwriteFileWithData(scratch / "no/such/folder.bin", "abc", 3));
    EXPECT_FALSE((scratch / "no").exists());
    EXPECT_FALSE(tarvo::overwriteFileWithData(scratch.root, "abc", 3));
    EXPECT_FALSE(tarvo::overwriteFileWithData(scratch / "null.bin", nullptr, 3));
    EXPECT_TRUE(tarvo::overwriteFileWithData(scratch / "empty.bin", nullptr, 0));
    EXPECT_EQ((scratch / "empty.bin").getSize(), 0);
}

TEST(OverwriteFileWithData, AFileThatCannotBeCutAtTheNewEndIsAFailure)
{
    // Writing to it works, cutting it does not: old contents would remain.
    EXPECT_FALSE(tarvo::overwriteFileWithData(juce::File("/dev/null"), "abc", 3));
}

// When asUnicode is false the text is UTF-8 with no mark, even if byteOrderMark is true, as the
// second case shows. When it is true the text is UTF-16 little-endian, marked with ff fe only when
// asked. The "\n" in the text becomes the given line ending, and é (U+00E9) is c3 a9 in UTF-8 and
// e9 00 in UTF-16.
TEST(OverwriteFileWithText, WritesTheEncodingByteOrderMarkAndLineEndingsAskedFor)
{
    ScratchFolder scratch;
    const auto file = scratch / "text.txt";
    struct Case
    {
        bool asUnicode, byteOrderMark;
        const char* lineEndings;
        std::vector<unsigned char> expected;
    };
    const std::vector<Case> cases{
        {false, false, "\r\n", {'a', '\r', '\n', 0xc3, 0xa9}},
        {false, true, "\n", {'a', '\n', 0xc3, 0xa9}},
        {true, true, "\n", {0xff, 0xfe, 'a', 0, '\n', 0, 0xe9, 0}},
        {true, false, "\r\n", {'a', 0, '\r', 0, '\n', 0, 0xe9, 0}},
    };
    for (const auto& c : cases)
    {
        // 300 bytes of stale text is longer than any expected output (8 bytes at most), so any old
        // tail left uncut fails the comparison.
        ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("stale ", 50)));
        EXPECT_TRUE(tarvo::overwriteFileWithText(file, juce::String::fromUTF8("a\n\xc3\xa9"), c.asUnicode,
                                                 c.byteOrderMark, c.lineEndings));
        EXPECT_EQ(bytesOf(file), juce::MemoryBlock(c.expected.data(), c.expected.size()))
            << c.asUnicode << c.byteOrderMark;
    }
}
} // namespace
