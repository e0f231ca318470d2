// Files overwritten in place on Windows: the same file (its identity and its
// other names kept), cut at the new end by the system's end-of-file call.

#include "ScratchFolder.h"
#include "util/files/OverwriteFile.h"

#include <gtest/gtest.h>
#include <optional>
#include <windows.h>

namespace
{
using tarvo::test::WindowsScratchFolder;

/** The volume's number for the file, as the system identifies it. */
std::optional<std::pair<DWORD, DWORD>> fileIndexOf(const juce::File& file)
{
    // Desired access 0 is enough to read the file's information. Sharing all modes means this open
    // does not conflict with other handles on the file.
    const auto handle = ::CreateFileW(file.getFullPathName().toWideCharPointer(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle is closed before `ok` is checked, so it is released on both paths.
    const bool ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    // The high and low halves of the file index; an equal pair on the same volume means the same
    // file.
    return std::make_pair(info.nFileIndexHigh, info.nFileIndexLow);
}

TEST(WindowsOverwriteFile, LeavesExactlyTheNewBytes)
{
    WindowsScratchFolder scratch;
    const auto file = scratch / "data.bin";
    // Shrinking, growing, emptying and empty-to-empty. The shrinking cases show the cut: 100 bytes
    // overwritten with 10 must leave a size of 10, not 100.
    const std::pair<int, int> lengths[] = {{100, 10}, {10, 100}, {100, 0}, {0, 0}};
    for (const auto& [before, after] : lengths)
    {
        ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("o", before)));
        const auto fresh = juce::String::repeatedString("n", after);

        // For `after` 0 the call gets an empty string's pointer and a zero length.
        EXPECT_TRUE(tarvo::overwriteFileWithData(file, fresh.toRawUTF8(), static_cast<size_t>(after)))
            << before << " -> " << after;
        EXPECT_EQ(file.getSize(), after) << before << " -> " << after;
        EXPECT_EQ(file.loadFileAsString(), fresh) << before << " -> " << after;
    }
}

TEST(WindowsOverwriteFile, WritesInPlaceKeepingTheFileAndItsOtherNames)
{
    WindowsScratchFolder scratch;
    const auto file = scratch / "song.txt";
    const auto otherName = scratch / "other name.txt";
    ASSERT_TRUE(file.replaceWithText("old old old"));
    // A hard link gives the file a second name. That name shows "new" below only if the write went
    // into the same file rather than a replacement.
    ASSERT_TRUE(::CreateHardLinkW(otherName.getFullPathName().toWideCharPointer(),
                                  file.getFullPathName().toWideCharPointer(), nullptr));
    const auto before = fileIndexOf(file);
    ASSERT_TRUE(before.has_value());

    EXPECT_TRUE(tarvo::overwriteFileWithText(file, "new", false, false, nullptr));
    // An unchanged index shows the file was written in place.
    EXPECT_EQ(fileIndexOf(file), before);
    EXPECT_EQ(otherName.loadFileAsString(), "new");
}
} // namespace
