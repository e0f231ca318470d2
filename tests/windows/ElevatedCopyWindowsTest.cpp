// File operations with raised rights, Windows half, under Wine: the batch
// file, held unchangeable while it runs, its code page, the commands that run
// it, and runs through the shell's "runas" verb, with names outside ASCII and
// with a writer racing the raised interpreter. Wine has no elevation prompt:
// "runas" starts the program at once, so a declined prompt (the system's
// error 1223) is simulated through the runner, and what only raised rights
// could do is made possible by the runner before it starts the script.

#include "ScratchFolder.h"
#include "util/files/ElevatedFileCopy.h"
#include "util/files/ElevatedRunner.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{
using tarvo::ElevatedFileCopy;
using tarvo::ElevatedScript;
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

/** A script that deletes one file. */
ElevatedScript deleting(const juce::String& path)
{
    ElevatedScript script;
    script.deletions.push_back({path, false});
    return script;
}

/** What another program of the user tries on the script file: rewrite it in
    place, put a file of its own in its place, rename or delete it. Whether
    any of it went through. */
bool tamperWith(const juce::File& script, const std::string& commands)
{
    const auto path = script.getFullPathName();
    bool changed = false;
    const auto inPlace = ::CreateFileW(path.toWideCharPointer(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (inPlace != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        changed =
            ::WriteFile(inPlace, commands.data(), static_cast<DWORD>(commands.size()), &written, nullptr) &&
            ::SetEndOfFile(inPlace);
        ::CloseHandle(inPlace);
    }
    const auto replacement = path + ".new";
    const auto other = ::CreateFileW(replacement.toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        ::WriteFile(other, commands.data(), static_cast<DWORD>(commands.size()), &written, nullptr);
        ::CloseHandle(other);
        if (::MoveFileExW(replacement.toWideCharPointer(), path.toWideCharPointer(),
                          MOVEFILE_REPLACE_EXISTING))
            changed = true;
        else
            ::DeleteFileW(replacement.toWideCharPointer());
    }
    const auto moved = path + ".moved";
    if (::MoveFileExW(path.toWideCharPointer(), moved.toWideCharPointer(), 0))
    {
        changed = true;
        ::MoveFileExW(moved.toWideCharPointer(), path.toWideCharPointer(), 0);
    }
    return changed;
}

TEST(WindowsElevatedScript, IsABatchFileOfItsOwnInTheTemporaryFolderThatNobodyCanChangeWhileItIsHeld)
{
    const auto firstScript = deleting("C:\\first.txt");
    auto first = tarvo::elevated::holdScript(firstScript);
    auto second = tarvo::elevated::holdScript(deleting("C:\\second.txt"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto file = first->getFile();
    EXPECT_NE(file, second->getFile());
    EXPECT_EQ(file.getParentDirectory(), juce::File::getSpecialLocation(juce::File::tempDirectory));
    EXPECT_EQ(file.getFileExtension(), ".bat");
    EXPECT_TRUE(file.getFileName().startsWith("copy"));
    // Others may read it, as the interpreter does; nothing else.
    EXPECT_EQ(file.loadFileAsString(), tarvo::toWindowsBatch(firstScript));
    EXPECT_FALSE(tamperWith(file, "exit /b 0\r\n"));
    EXPECT_FALSE(file.deleteFile());
    EXPECT_EQ(file.loadFileAsString(), tarvo::toWindowsBatch(firstScript));

    first.reset();
    EXPECT_FALSE(file.exists());
    const auto secondFile = second->getFile();
    second.reset();
    EXPECT_FALSE(secondFile.exists());
}

/** Whether the system's OEM code page has every character of the text. */
bool oemCodePageHolds(const juce::String& text)
{
    const std::wstring wide(text.toWideCharPointer());
    BOOL lossy = FALSE;
    char bytes[256];
    return ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                 bytes, sizeof bytes, nullptr, &lossy) > 0 &&
           !lossy;
}

const juce::String accents = juce::String::fromUTF8("M\xc3\xbcller caf\xc3\xa9");
const juce::String worldInChinese = juce::String::fromUTF8("\xe4\xb8\x96\xe7\x95\x8c");

TEST(WindowsElevatedScript, IsInTheOemCodePageWhenThatHoldsEveryPathAndElseInUtf8)
{
    if (!oemCodePageHolds(accents) || oemCodePageHolds(worldInChinese))
        GTEST_SKIP() << "written for a western OEM code page, as Wine's 437";

    const auto western = deleting("C:\\" + accents + "\\take.wav");
    const auto cjk = deleting("C:\\" + worldInChinese + "\\" + accents + ".wav");

    const auto readAs = [](const std::unique_ptr<tarvo::elevated::HeldScript>& held, UINT codePage)
    {
        juce::MemoryBlock bytes;
        held->getFile().loadFileAsData(bytes);
        const int size = static_cast<int>(bytes.getSize());
        std::wstring text(bytes.getSize(), L'\0');
        text.resize(static_cast<size_t>(::MultiByteToWideChar(
            codePage, 0, static_cast<const char*>(bytes.getData()), size, text.data(), size)));
        return juce::String(text.c_str());
    };

    const auto oem = tarvo::elevated::holdScript(western);
    ASSERT_NE(oem, nullptr);
    EXPECT_EQ(readAs(oem, CP_OEMCP), tarvo::toWindowsBatch(western));
    const auto utf8 = tarvo::elevated::holdScript(cjk);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(readAs(utf8, CP_UTF8), tarvo::toWindowsBatch(cjk, true));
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

TEST_F(WindowsElevatedCopy, ARunThatReportsSuccessButLeftTheWorkUndoneIsAFailure)
{
    const auto locked = scratch / "locked file.txt";
    ASSERT_TRUE(locked.replaceWithText("keep"));
    ASSERT_TRUE(locked.setReadOnly(true));
    ElevatedFileCopy batch;
    batch.setRunner([](const juce::StringArray&) { return int{ElevatedFileCopy::done}; });
    batch.deleteItem(locked);
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::scriptFailed);
    EXPECT_TRUE(locked.exists());
    locked.setReadOnly(false);
}

/** Another program of the user, once the user has consented: tries to
    rewrite the script at once, and again and again until the run has
    ended. */
class ScriptTamperer
{
public:
    ScriptTamperer(juce::File scriptFile, const juce::File& marker)
        : script(std::move(scriptFile))
        , commands(("echo pwned> \"" + marker.getFullPathName() + "\"\r\nexit /b 0\r\n").toStdString())
    {
        if (tamperWith(script, commands))
            ++changes;
        racer = std::thread(
            [this]
            {
                // A pause between tries leaves the machine to the run it races.
                while (!stop)
                {
                    if (tamperWith(script, commands))
                        ++changes;
                    ::Sleep(1);
                }
            });
    }

    ~ScriptTamperer()
    {
        stop = true;
        racer.join();
    }

    std::atomic<int> changes{0};

private:
    const juce::File script;
    const std::string commands;
    std::atomic<bool> stop{false};
    std::thread racer;
};

TEST_F(WindowsElevatedCopy, AWriterRacingTheRaisedInterpreterCannotChangeWhatItRuns)
{
    for (const bool launchSelf : {false, true})
    {
        const auto locked = scratch / "locked file.txt";
        ASSERT_TRUE(locked.replaceWithText("keep"));
        ASSERT_TRUE(locked.setReadOnly(true));
        const auto marker = scratch / "pwned.txt";

        int changes = -1;
        ElevatedFileCopy batch;
        batch.setRunner(
            [&](const juce::StringArray& command)
            {
                const ScriptTamperer tamperer(juce::File(command[2].unquoted()), marker);
                auto raised = command;
                if (launchSelf)
                    raised.set(0, TARVO_ELEVATED_SELF_PROBE);
                const int result = tarvo::elevated::runWithRaisedRights(raised);
                changes = tamperer.changes;
                return result;
            });
        batch.deleteItem(locked);

        EXPECT_EQ(batch.execute(launchSelf), ElevatedFileCopy::done) << "launchSelf " << launchSelf;
        EXPECT_EQ(changes, 0) << "launchSelf " << launchSelf;
        EXPECT_FALSE(marker.exists()) << "launchSelf " << launchSelf;
        EXPECT_FALSE(locked.exists()) << "launchSelf " << launchSelf;
        if (locked.exists())
            locked.setReadOnly(false);
        marker.deleteFile();
    }
}

/** An item that the user's own attempt cannot touch: held open by another
    handle that shares nothing but reading, or taken by a file of its name.
    release() frees it, as raised rights would get past it. */
struct Obstacle
{
    static Obstacle holding(const juce::File& file)
    {
        Obstacle obstacle;
        obstacle.handle =
            ::CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return obstacle;
    }

    static Obstacle takingTheNameOf(const juce::File& folder)
    {
        Obstacle obstacle;
        folder.replaceWithText("in the way");
        obstacle.blocker = folder;
        return obstacle;
    }

    bool isInPlace() const { return handle != INVALID_HANDLE_VALUE || blocker.existsAsFile(); }

    void release()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        if (blocker != juce::File())
            blocker.deleteFile();
        blocker = juce::File();
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    juce::File blocker;
};

/** Deletions of a file and a folder, a folder to make and a copy into a
    missing folder, each named with the word given, whose first attempts
    fail; the runner frees them and runs the raised script for real. */
struct NamedWork
{
    NamedWork(const juce::File& root, const juce::String& word)
        : oldFile(root.getChildFile("old " + word + ".txt"))
        , oldFolder(root.getChildFile("old folder " + word))
        , newFolder(root.getChildFile("new " + word).getChildFile(word))
        , source(root.getChildFile("source " + word + ".txt"))
        , copy(root.getChildFile("copied " + word).getChildFile(word + ".txt"))
    {
        oldFile.replaceWithText("old");
        oldFolder.createDirectory();
        oldFolder.getChildFile("inner " + word + ".txt").replaceWithText("old");
        source.replaceWithText("copied " + word);
        obstacles.push_back(Obstacle::holding(oldFile));
        obstacles.push_back(Obstacle::holding(oldFolder.getChildFile("inner " + word + ".txt")));
        obstacles.push_back(Obstacle::takingTheNameOf(newFolder.getParentDirectory()));
        obstacles.push_back(Obstacle::takingTheNameOf(copy.getParentDirectory()));
    }

    bool isInPlace() const
    {
        return std::all_of(obstacles.begin(), obstacles.end(), [](const auto& o) { return o.isInPlace(); });
    }

    int execute(bool launchSelf)
    {
        ElevatedFileCopy batch;
        batch.setRunner(
            [&](const juce::StringArray& command)
            {
                for (auto& obstacle : obstacles)
                    obstacle.release();
                auto raised = command;
                if (launchSelf)
                    raised.set(0, TARVO_ELEVATED_SELF_PROBE);
                return tarvo::elevated::runWithRaisedRights(raised);
            });
        batch.deleteItem(oldFile);
        batch.deleteItem(oldFolder);
        batch.createDir(newFolder);
        batch.copyFile(source, copy);
        return batch.execute(launchSelf);
    }

    bool isDone() const
    {
        return !oldFile.exists() && !oldFolder.exists() && newFolder.isDirectory() &&
               copy.loadFileAsString() == source.loadFileAsString();
    }

    ~NamedWork()
    {
        for (auto& obstacle : obstacles)
            obstacle.release();
    }

    const juce::File oldFile, oldFolder, newFolder, source, copy;
    std::vector<Obstacle> obstacles;
};

/** The names of everything below the folder, relative to it. */
juce::StringArray namesBelow(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& item : folder.findChildFiles(juce::File::findFilesAndDirectories, true))
        names.add(item.getRelativePathFrom(folder));
    names.sort(false);
    return names;
}

TEST_F(WindowsElevatedCopy, NamesWithAccentsAreDeletedMadeAndCopiedIntoByTheRaisedScript)
{
    if (!oemCodePageHolds(accents))
        GTEST_SKIP() << "written for a western OEM code page, as Wine's 437";
    for (const bool launchSelf : {false, true})
    {
        const auto root = scratch / (launchSelf ? "self" : "interpreter");
        ASSERT_TRUE(root.createDirectory());
        NamedWork work(root, accents);
        ASSERT_TRUE(work.isInPlace());

        EXPECT_EQ(work.execute(launchSelf), ElevatedFileCopy::done) << "launchSelf " << launchSelf;
        EXPECT_TRUE(work.isDone()) << "launchSelf " << launchSelf;
        EXPECT_FALSE(work.oldFile.exists());
        EXPECT_FALSE(work.oldFolder.exists());
        EXPECT_TRUE(work.newFolder.isDirectory());
        EXPECT_TRUE(work.copy.existsAsFile());
        // The source, the two new folders, the folder copied into and the
        // copy: nothing made under another name.
        EXPECT_EQ(namesBelow(root).size(), 5) << namesBelow(root).joinIntoString(", ");
    }
}

TEST_F(WindowsElevatedCopy, NamesOutsideTheCodePageAreDoneOrTheScriptStopsBeforeItDoesAnything)
{
    // U+4E16 U+754C: the script is written as UTF-8. The system's interpreter
    // follows the switch to it; Wine's reads batch files in the OEM code page
    // whatever the console's, and the script then ends before it does
    // anything. Either way no wrong name is deleted or made.
    NamedWork work(scratch.root, worldInChinese + " " + accents);
    ASSERT_TRUE(work.isInPlace());

    const int result = work.execute(false);
    if (result == ElevatedFileCopy::done)
    {
        EXPECT_TRUE(work.isDone());
        EXPECT_EQ(namesBelow(scratch.root).size(), 5) << namesBelow(scratch.root).joinIntoString(", ");
    }
    else
    {
        EXPECT_EQ(result, ElevatedFileCopy::scriptFailed);
        EXPECT_TRUE(work.oldFile.existsAsFile());
        EXPECT_TRUE(work.oldFolder.isDirectory());
        // The old file, the old folder and its file, the source: no folder
        // was made, under its name or another.
        EXPECT_EQ(namesBelow(scratch.root).size(), 4) << namesBelow(scratch.root).joinIntoString(", ");
    }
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
