// Files read from folders that users fill: only regular files are read, never
// more than a bound, and a pipe or a device never blocks or floods the reader.

#include "util/xml/RegularFile.h"

#include "util/xml/LenientXml.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;

namespace
{
class RegularFileTest : public ::testing::Test
{
protected:
    // The folder is deleted first, so leftovers from a run that stopped early cannot affect this
    // one. The ASSERT ends setup if the folder cannot be made.
    void SetUp() override
    {
        (void)folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { (void)folder.deleteRecursively(); }

    // replaceWithData writes the content byte for byte, so each test controls exact file sizes.
    juce::File write(const char* name, const std::string& content)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(content.data(), content.size()));
        return file;
    }

    juce::File link(const char* name, const juce::File& target)
    {
        const auto file = folder.getChildFile(name);
        // symlink does not need its target to exist, which lets the dangling-link case be built.
        EXPECT_EQ(::symlink(target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        return file;
    }

    juce::File fifo(const char* name)
    {
        const auto file = folder.getChildFile(name);
        // Creates a named pipe readable and writable by the owner only.
        EXPECT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
        return file;
    }

    /** Runs a read of a pipe on another thread; if it blocks, a writer is
        opened so that it ends and the test fails instead of hanging. */
    template <typename Read> auto readPipe(const juce::File& pipe, Read read)
    {
        // std::launch::async forces a separate thread, so wait_for can time out instead of the
        // read running inside get().
        auto result = std::async(std::launch::async, read);
        if (result.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
        {
            ADD_FAILURE() << "reading " << pipe.getFileName() << " blocked";
            // Opening the pipe for writing releases a reader stuck in open. Closing it right away
            // gives that reader end of file, so result.get() returns.
            const auto writer = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY);
            if (writer >= 0)
                ::close(writer);
        }
        return result.get();
    }

    // One folder under the home directory, shared by every test in the fixture and recreated in
    // SetUp.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("regular-file-test");
};
} // namespace

TEST_F(RegularFileTest, RegularFilesAndLinksToThemAreReadWhole)
{
    const auto file = write("a.xml", "<a>content</a>");
    // A symbolic link to a regular file is followed and counts as regular.
    for (const auto& candidate : {file, link("link.xml", file)})
    {
        EXPECT_TRUE(isRegularFile(candidate));
        const auto bytes = readRegularFile(candidate, 1000);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->toString(), "<a>content</a>");
    }
    const auto empty = folder.getChildFile("empty.xml");
    ASSERT_TRUE(empty.create());
    // An empty file gives a value of size 0, which differs from no value at all.
    const auto nothing = readRegularFile(empty, 1000);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->getSize(), 0u);
}

TEST_F(RegularFileTest, FileLargerThanTheBoundIsNotRead)
{
    const auto file = write("a.xml", std::string(100, 'x'));
    // A file of exactly the bound, 100 bytes, is read. A bound one byte smaller refuses it, so the
    // bound is inclusive.
    EXPECT_TRUE(readRegularFile(file, 100).has_value());
    EXPECT_FALSE(readRegularFile(file, 99).has_value());
}

TEST_F(RegularFileTest, DevicesFoldersAndMissingFilesAreNotRead)
{
    const juce::File zero("/dev/zero");
    // /dev/zero, a link to it, the folder, a missing file and a dangling link are each refused by
    // all three calls, including LenientXml::parse on a File.
    for (const auto& candidate : {zero, link("zero.xml", zero), folder, folder.getChildFile("missing.xml"),
                                  link("dangling.xml", folder.getChildFile("missing.xml"))})
    {
        EXPECT_FALSE(isRegularFile(candidate)) << candidate.getFullPathName();
        EXPECT_FALSE(readRegularFile(candidate, 1000).has_value()) << candidate.getFullPathName();
        EXPECT_EQ(LenientXml::parse(candidate), nullptr) << candidate.getFullPathName();
    }
}

TEST_F(RegularFileTest, PipeIsNotOpenedForReading)
{
    const auto pipe = fifo("x.xml");
    EXPECT_FALSE(isRegularFile(pipe));
    // With no writer present, opening the pipe to read would wait. Getting no value within
    // readPipe's 30 s shows the pipe was turned away without blocking.
    EXPECT_FALSE(readPipe(pipe, [&] { return readRegularFile(pipe, 1000); }).has_value());
    EXPECT_EQ(readPipe(pipe, [&] { return LenientXml::parse(pipe); }), nullptr);
}

TEST_F(RegularFileTest, DocumentIsReadFromAFileAfterAByteOrderMark)
{
    // parse on a File drops a byte order mark just as the byte-buffer overload does.
    const auto xml = LenientXml::parse(write("a.xml", "\xef\xbb\xbf<state name=\"bom\"/>"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("name"), "bom");
}
