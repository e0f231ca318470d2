// The regular-file checks' Windows half: disk files are read whole and
// bounded; folders, devices and files over the limit are not.

#include "ScratchFolder.h"
#include "util/xml/RegularFile.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::test::WindowsScratchFolder;

TEST(WindowsRegularFile, ADiskFileIsReadWholeUpToTheLimit)
{
    WindowsScratchFolder scratch;
    const auto file = scratch / "state.xml";
    ASSERT_TRUE(file.replaceWithText("<state/>"));
    EXPECT_TRUE(tarvo::isRegularFile(file));
    const auto content = tarvo::readRegularFile(file, 8);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->toString(), "<state/>");
    EXPECT_FALSE(tarvo::readRegularFile(file, 7).has_value());
}

TEST(WindowsRegularFile, FoldersDevicesAndMissingFilesAreNotRead)
{
    WindowsScratchFolder scratch;
    const juce::File notFiles[] = {scratch.root, juce::File("\\\\.\\NUL"), juce::File("C:\\NUL"),
                                   scratch / "missing.xml"};
    for (const auto& item : notFiles)
    {
        EXPECT_FALSE(tarvo::isRegularFile(item)) << item.getFullPathName();
        EXPECT_FALSE(tarvo::readRegularFile(item, 1 << 20).has_value()) << item.getFullPathName();
    }
}
} // namespace
