// Named shared memory's Windows half under Wine: a file mapping of the
// current logon's namespace, its size asked of the system, shared with
// another process and gone with its last user.

#include "util/files/SharedMemory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

namespace
{
using tarvo::SharedMemory;

// Builds "tarvo-test-<process id>-<what>", so test runs in different processes never meet; for
// process 4242 and "share" it gives "tarvo-test-4242-share".
juce::String uniqueName(const char* what)
{
    return "tarvo-test-" + juce::String(static_cast<int>(::GetCurrentProcessId())) + "-" + what;
}

bool mappingExists(const juce::String& legalName)
{
    // Looks the name up in the per-session "Local\" namespace, read-only; a null handle means no
    // mapping of that name exists there.
    const auto handle = ::OpenFileMappingW(FILE_MAP_READ, FALSE, ("Local\\" + legalName).toWideCharPointer());
    if (handle == nullptr)
        return false;
    ::CloseHandle(handle);
    // The probe's handle is closed before returning so the probe itself does not keep the mapping
    // alive for a later check that expects it gone.
    return true;
}

TEST(WindowsSharedMemory, TwoOfOneNameShareTheBytesAndTheFirstOnesSize)
{
    const auto name = uniqueName("share");
    SharedMemory first(name, 8192);
    ASSERT_NE(first.getData(), nullptr);
    // Only a lower bound is checked, since the size reported is what the system gives, which may
    // exceed the request.
    EXPECT_GE(first.getSize(), 8192);

    // Asking for 16 bytes under an existing name opens that mapping, so the size seen is the first
    // one's, not 16.
    SharedMemory second(name, 16);
    ASSERT_NE(second.getData(), nullptr);
    EXPECT_EQ(second.getSize(), first.getSize());
    // Four bytes include the terminator, so the read through the second view ends at "mix".
    std::memcpy(first.getData(), "mix", 4);
    EXPECT_STREQ(static_cast<const char*>(second.getData()), "mix");
}

TEST(WindowsSharedMemory, LivesInTheLogonsNamespaceUnderItsLegalNameUntilItsLastUserGoes)
{
    const auto name = uniqueName("a/b:c");
    // createLegalFileName drops the '/' and ':', so "a/b:c" becomes "abc" and both objects below
    // reach one mapping.
    const auto legal = juce::File::createLegalFileName(name);
    EXPECT_EQ(legal, uniqueName("abc"));
    {
        SharedMemory block(name, 64);
        ASSERT_NE(block.getData(), nullptr);
        EXPECT_TRUE(mappingExists(legal));

        SharedMemory plain(uniqueName("abc"), 64);
        ASSERT_NE(plain.getData(), nullptr);
        static_cast<char*>(block.getData())[0] = 'x';
        EXPECT_EQ(static_cast<const char*>(plain.getData())[0], 'x');
    }
    // Both objects ended with the inner block, so with no user left the mapping must no longer
    // exist.
    EXPECT_FALSE(mappingExists(legal));
}

TEST(WindowsSharedMemory, ASizeOfNothingOrLessCreatesNothing)
{
    // A zero and a negative size are both expected to give a null pointer and a size of 0.
    for (const int size : {0, -1})
    {
        SharedMemory block(uniqueName("empty"), size);
        EXPECT_EQ(block.getData(), nullptr) << size;
        EXPECT_EQ(block.getSize(), 0) << size;
    }
}

TEST(WindowsSharedMemory, AnotherProcessSeesTheBytesAndTheSize)
{
    const auto name = uniqueName("peer");
    SharedMemory block(name, 4096);
    ASSERT_NE(block.getData(), nullptr);
    std::memcpy(block.getData(), "host", 5);

    // The peer opens the block with a smaller request, checks what it sees,
    // and writes its answer into it.
    auto commandLine =
        juce::String("\"") + TARVO_SHARED_MEMORY_PEER + "\" " + name + " " + juce::String(block.getSize());
    // CreateProcessW may write into its command line, so the text is copied into a writable buffer
    // with room for the terminator.
    std::vector<wchar_t> writable(static_cast<size_t>(commandLine.length()) + 1);
    commandLine.copyToUTF16(reinterpret_cast<juce::CharPointer_UTF16::CharType*>(writable.data()),
                            static_cast<int>(writable.size() * sizeof(wchar_t)));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process));
    ::CloseHandle(process.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    // Preset to a nonzero value so a failed GetExitCodeProcess cannot pass as a clean exit.
    DWORD exitCode = 99;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);
    // The peer wrote "peer" with its terminator over "host", so this shows its write reached this
    // process's view.
    EXPECT_STREQ(static_cast<const char*>(block.getData()), "peer");
}
} // namespace
