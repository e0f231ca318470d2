// File operations with raised rights, Windows half, under Wine: the batch
// file, the commands that run it, and runs through the shell's "runas" verb.
// Wine has no elevation prompt: "runas" starts the program at once, so a
// declined prompt (the system's error 1223) is simulated through the runner.

#include "ScratchFolder.h"
#include "util/files/ElevatedFileCopy.h"
#include "util/files/ElevatedRunner.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{
using tarvo::ElevatedFileCopy;
using tarvo::test::WindowsScratchFolder;

juce::File thisProgram()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}

/** Runs a program with a command line and waits; its exit code. */
DWORD runAndWait(const juce::String& commandLine)
{
    std::vector<wchar_t> writable(static_cast<size_t>(commandLine.length()) + 1);
    commandLine.copyToUTF16(reinterpret_cast<juce::CharPointer_UTF16::CharType*>(writable.data()),
                            static_cast<int>(writable.size() * sizeof(wchar_t)));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return 999;
    ::CloseHandle(process.hThread);
    DWORD exitCode = 998;
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

TEST(WindowsElevatedScript, IsABatchFileOfItsOwnInTheTemporaryFolder)
{
    const auto first = tarvo::elevated::writeScriptFile("exit /b 0\r\n");
    const auto second = tarvo::elevated::writeScriptFile("exit /b 1\r\n");
    ASSERT_TRUE(first.existsAsFile());
    ASSERT_TRUE(second.existsAsFile());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.getParentDirectory(), juce::File::getSpecialLocation(juce::File::tempDirectory));
    EXPECT_EQ(first.getFileExtension(), ".bat");
    EXPECT_TRUE(first.getFileName().startsWith("copy"));
    EXPECT_EQ(first.loadFileAsString(), "exit /b 0\r\n");
    EXPECT_EQ(second.loadFileAsString(), "exit /b 1\r\n");
    first.deleteFile();
    second.deleteFile();
}

TEST(WindowsElevatedScript, RunsInTheSystemsInterpreterOrInTheProgramItself)
{
    const juce::File script("C:\\Temp dir\\copy.bat");
    const auto interpreter = tarvo::elevated::scriptCommand(script, false);
    ASSERT_EQ(interpreter.size(), 3);
    EXPECT_TRUE(interpreter[0].endsWithIgnoreCase("\\system32\\cmd.exe")) << interpreter[0];
    EXPECT_TRUE(juce::File::isAbsolutePath(interpreter[0]));
    EXPECT_EQ(interpreter.joinIntoString(" ").fromFirstOccurrenceOf(" ", false, false),
              "/c \"C:\\Temp dir\\copy.bat\"");

    const auto self = tarvo::elevated::scriptCommand(script, true);
    ASSERT_EQ(self.size(), 3);
    EXPECT_EQ(juce::File(self[0]), thisProgram());
    EXPECT_EQ(self[1] + " " + self[2], "--elevatedfilecopy \"C:\\Temp dir\\copy.bat\"");
}

struct WindowsElevatedCopy : ::testing::Test
{
    WindowsScratchFolder scratch;
};

TEST_F(WindowsElevatedCopy, WhatFailsDirectlyIsDoneByTheRaisedScript)
{
    // A read-only file refuses a plain delete; the script's "del /f" does not.
    const auto locked = scratch / "locked file.txt";
    ASSERT_TRUE(locked.replaceWithText("keep"));
    ASSERT_TRUE(locked.setReadOnly(true));
    ASSERT_FALSE(locked.deleteFile());
    const auto source = scratch / "source.txt";
    ASSERT_TRUE(source.replaceWithText("copied"));

    ElevatedFileCopy batch;
    batch.deleteItem(locked);
    batch.copyFile(source, scratch / "made\\copy.txt");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::done);
    EXPECT_FALSE(locked.exists());
    EXPECT_EQ((scratch / "made\\copy.txt").loadFileAsString(), "copied");
}

TEST_F(WindowsElevatedCopy, AScriptWhoseCopyFailsEndsWithScriptFailedAndIsDeleted)
{
    juce::File script;
    ElevatedFileCopy batch;
    batch.setRunner(
        [&](const juce::StringArray& command)
        {
            script = juce::File(command[2].unquoted());
            EXPECT_TRUE(script.existsAsFile());
            return tarvo::elevated::runWithRaisedRights(command);
        });
    batch.copyFile(scratch / "missing.txt", scratch / "out.txt");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::scriptFailed);
    EXPECT_FALSE(script.exists());
    EXPECT_FALSE((scratch / "out.txt").exists());
}

TEST_F(WindowsElevatedCopy, ABatchDoneDirectlyNeverRaisesRights)
{
    int runs = 0;
    ElevatedFileCopy batch;
    batch.setRunner([&](const juce::StringArray&) { return ++runs, 0; });
    const auto source = scratch / "a.txt";
    ASSERT_TRUE(source.replaceWithText("a"));
    batch.copyFile(source, scratch / "b.txt");
    batch.createDir(scratch / "new\\folder");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::done);
    EXPECT_EQ(runs, 0);
}

TEST_F(WindowsElevatedCopy, ADeclinedPromptGivesDeclinedAndTheScriptIsDeleted)
{
    juce::File script;
    ElevatedFileCopy batch;
    // What runWithRaisedRights answers when ShellExecuteExW fails with 1223.
    batch.setRunner(
        [&](const juce::StringArray& command)
        {
            script = juce::File(command[2].unquoted());
            return int{ElevatedFileCopy::declined};
        });
    batch.copyFile(scratch / "missing.txt", scratch / "out.txt");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::declined);
    EXPECT_NE(script, juce::File());
    EXPECT_FALSE(script.exists());
}

TEST(WindowsElevatedRunner, AProgramThatCannotStartGivesNotStarted)
{
    EXPECT_EQ(tarvo::elevated::runWithRaisedRights({"C:\\no such folder\\nothing.exe"}), 3);
    EXPECT_EQ(tarvo::elevated::runWithRaisedRights({}), 3);
}

TEST(WindowsElevatedSelf, TheRaisedInstanceRunsTheNamedScriptAndQuitsWithItsExitCode)
{
    WindowsScratchFolder scratch;
    const auto script = scratch / "run me.bat";
    const auto marker = scratch / "ran.txt";
    ASSERT_TRUE(script.replaceWithText("echo ran> \"" + marker.getFullPathName() + "\"\r\nexit /b 3\r\n"));
    const auto probe = juce::String("\"") + TARVO_ELEVATED_SELF_PROBE + "\"";

    EXPECT_EQ(runAndWait(probe), 42u); // no switch: the program goes on with its own work
    EXPECT_EQ(
        runAndWait(probe + " --elevatedfilecopy \"" + (scratch / "missing.bat").getFullPathName() + "\""),
        0u);
    EXPECT_FALSE(marker.exists());
    EXPECT_EQ(runAndWait(probe + " --elevatedfilecopy \"" + script.getFullPathName() + "\""), 3u);
    EXPECT_TRUE(marker.existsAsFile());
}
} // namespace
