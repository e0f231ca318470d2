// File operations with raised rights: what is done directly, what goes into
// the one script and how its run is reported, the raised instance's command
// line, and once for real: an unprivileged process whose direct attempts
// fail, repaired by the script that its root parent runs for it.

#include "util/files/ElevatedFileCopy.h"

#include "NastyNames.h"
#include "RunProgram.h"
#include "ScratchFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace
{
using tarvo::ElevatedFileCopy;
using tarvo::test::ScratchFolder;

/** Points the temporary folder, where scripts are written, at a folder of
    the test's (writable by everybody, like the system's). */
class ScriptsFolder
{
public:
    explicit ScriptsFolder(const juce::File& scratchRoot)
        : folder(scratchRoot.getChildFile("tmp"))
    {
        folder.createDirectory();
        ::chmod(folder.getFullPathName().toRawUTF8(), 01777);
        if (const char* old = std::getenv("TMPDIR"))
            previous = old;
        ::setenv("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScriptsFolder()
    {
        if (previous)
            ::setenv("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    juce::Array<juce::File> scripts() const { return folder.findChildFiles(juce::File::findFiles, false); }

    const juce::File folder;

private:
    std::optional<std::string> previous;
};

juce::String runningProgram()
{
    char path[4096];
    const auto length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? juce::String::fromUTF8(path, static_cast<int>(length)) : juce::String();
}

/** What a runner was asked to do, and the script as it was at that moment. */
struct RunnerLog
{
    ElevatedFileCopy::Runner runnerReturning(int result)
    {
        return [this, result](const juce::StringArray& command)
        {
            commands.add(command.joinIntoString("|"));
            const juce::File script(command[0] == "/bin/sh" ? command[1] : command[2].unquoted());
            scriptText = script.loadFileAsString();
            struct stat info
            {
            };
            scriptMode = ::stat(script.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0;
            scriptFile = script;
            return result;
        };
    }

    juce::StringArray commands;
    juce::String scriptText;
    unsigned scriptMode = 0;
    juce::File scriptFile;
};

TEST(ElevatedFileCopy, WhenEverythingWorksDirectlyNothingIsRaisedAndNoScriptWritten)
{
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    const auto source = scratch / "source.txt";
    ASSERT_TRUE(source.replaceWithText("mix"));
    ASSERT_TRUE((scratch / "old.txt").create());
    ASSERT_TRUE((scratch / "gone/deep/file.txt").create());

    ElevatedFileCopy batch;
    RunnerLog log;
    batch.setRunner(log.runnerReturning(ElevatedFileCopy::scriptFailed));
    batch.deleteItem(scratch / "old.txt");
    batch.deleteItem(scratch / "gone");
    batch.deleteItem(scratch / "never-there");
    batch.createDir(scratch / "new/deep");
    batch.copyFile(source, scratch / "dest/sub/copy.txt");
    batch.copyFile(source, source);

    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::done);
    EXPECT_TRUE(log.commands.isEmpty());
    EXPECT_TRUE(scripts.scripts().isEmpty());
    EXPECT_FALSE((scratch / "old.txt").exists());
    EXPECT_FALSE((scratch / "gone").exists());
    EXPECT_TRUE((scratch / "new/deep").isDirectory());
    EXPECT_EQ((scratch / "dest/sub/copy.txt").loadFileAsString(), "mix");
    EXPECT_EQ(source.loadFileAsString(), "mix");
}

TEST(ElevatedFileCopy, WhatFailedGoesIntoOneScriptWhoseRunGivesTheResultAndWhichIsGoneAfterwards)
{
    // Root can do almost anything; a path through a plain file and a missing
    // source fail for root too.
    for (const bool launchSelf : {false, true})
    {
        for (const int runResult : {0, 1, 2, 3})
        {
            ScratchFolder scratch;
            const ScriptsFolder scripts(scratch.root);
            const auto source = scratch / "source.txt";
            const auto blocker = scratch / "blocker.txt";
            ASSERT_TRUE(source.replaceWithText("mix"));
            ASSERT_TRUE(blocker.replaceWithText("in the way"));

            ElevatedFileCopy batch;
            RunnerLog log;
            batch.setRunner(log.runnerReturning(runResult));
            batch.deleteItem(scratch / "never-there");
            batch.createDir(blocker.getChildFile("sub"));
            batch.copyFile(scratch / "missing.txt", scratch / "out.txt");
            batch.copyFile(source, blocker.getChildFile("x/a"));
            batch.copyFile(source, blocker.getChildFile("x/b"));
            batch.copyFile(source, scratch / "fine.txt");

            EXPECT_EQ(batch.execute(launchSelf), runResult);
            ASSERT_EQ(log.commands.size(), 1);
            const auto script = log.scriptFile.getFullPathName();
            EXPECT_EQ(log.commands[0], launchSelf
                                           ? runningProgram() + "|--elevatedfilecopy|\"" + script + "\""
                                           : "/bin/sh|" + script);
            EXPECT_EQ(log.scriptFile.getParentDirectory(), scripts.folder);
            EXPECT_EQ(log.scriptFile.getFileName(), "copy.sh");
            EXPECT_EQ(log.scriptMode, 0600u);

            const auto q = [](const juce::File& file) { return "'" + file.getFullPathName() + "'"; };
            EXPECT_EQ(log.scriptText, "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
                                      "export PATH\n"
                                      "mkdir -p -- " +
                                          q(blocker.getChildFile("sub")) +
                                          "\n"
                                          "mkdir -p -- " +
                                          q(blocker.getChildFile("x")) +
                                          "\n"
                                          "\n"
                                          "cp -T -- " +
                                          q(scratch / "missing.txt") + " " + q(scratch / "out.txt") +
                                          " || exit 1\n"
                                          "cp -T -- " +
                                          q(source) + " " + q(blocker.getChildFile("x/a")) +
                                          " || exit 1\n"
                                          "cp -T -- " +
                                          q(source) + " " + q(blocker.getChildFile("x/b")) +
                                          " || exit 1\n"
                                          "exit 0\n");
            EXPECT_TRUE(scripts.scripts().isEmpty());
            EXPECT_TRUE((scratch / "fine.txt").existsAsFile());
        }
    }
}

TEST(ElevatedFileCopy, DeletionsInTheScriptFollowWhatIsThereWhenItIsWritten)
{
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    ASSERT_TRUE((scratch / "blocker.txt").create());

    ElevatedFileCopy batch;
    RunnerLog log;
    batch.setRunner(log.runnerReturning(ElevatedFileCopy::done));
    batch.deleteItem(scratch / "never-there");
    batch.createDir(scratch / "blocker.txt/sub");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::done);
    EXPECT_FALSE(log.scriptText.contains("rm "));
    EXPECT_TRUE(log.scriptText.contains("mkdir "));
}

TEST(ElevatedFileCopy, ASecondExecuteRepeatsTheWorkThatIsLeft)
{
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE(blocker.create());

    ElevatedFileCopy batch;
    RunnerLog log;
    batch.setRunner(log.runnerReturning(ElevatedFileCopy::declined));
    batch.createDir(blocker.getChildFile("sub"));
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::declined);
    EXPECT_TRUE(scripts.scripts().isEmpty());

    ASSERT_TRUE(blocker.deleteFile());
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::done);
    EXPECT_EQ(log.commands.size(), 1);
    EXPECT_TRUE(blocker.getChildFile("sub").isDirectory());
}

TEST(ElevatedFileCopy, TheScriptIsNeverWrittenThroughSomethingPutInItsPlace)
{
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    const auto victim = scratch / "victim.txt";
    ASSERT_TRUE(victim.replaceWithText("precious"));
    ASSERT_TRUE(victim.createSymbolicLink(scripts.folder.getChildFile("copy.sh"), false));
    ASSERT_TRUE(scripts.folder.getChildFile("copy2.sh").replaceWithText("exit 0"));
    ASSERT_TRUE((scratch / "blocker").create());

    ElevatedFileCopy batch;
    RunnerLog log;
    batch.setRunner(log.runnerReturning(ElevatedFileCopy::done));
    batch.createDir(scratch / "blocker/sub");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::done);
    EXPECT_EQ(log.scriptFile.getFileName(), "copy3.sh");
    EXPECT_EQ(victim.loadFileAsString(), "precious");
    EXPECT_EQ(scripts.folder.getChildFile("copy2.sh").loadFileAsString(), "exit 0");
    EXPECT_FALSE(scripts.folder.getChildFile("copy3.sh").exists());
}

TEST(ElevatedFileCopy, AScriptThatCannotBeWrittenIsNotStarted)
{
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    ::setenv("TMPDIR", (scratch / "missing-folder").getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE((scratch / "blocker").create());

    ElevatedFileCopy batch;
    RunnerLog log;
    batch.setRunner(log.runnerReturning(ElevatedFileCopy::done));
    batch.createDir(scratch / "blocker/sub");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::notStarted);
    EXPECT_TRUE(log.commands.isEmpty());
}

TEST(ElevatedFileCopy, WithoutAWayToRaiseRightsTheScriptIsNotStarted)
{
    if (juce::File("/usr/bin/pkexec").exists() || juce::File("/bin/pkexec").exists())
        GTEST_SKIP() << "pkexec is installed: running it could ask a person";
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    ASSERT_TRUE((scratch / "blocker").create());

    ElevatedFileCopy batch;
    batch.createDir(scratch / "blocker/sub");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::notStarted);
    EXPECT_TRUE(scripts.scripts().isEmpty());
}

TEST(ProcessCommandLine, RunsOnlyAnExistingScriptNamedByItsFullPathAfterTheSwitch)
{
    ScratchFolder scratch;
    const auto script = scratch / "copy.sh";
    const auto marker = scratch / "ran";
    ASSERT_TRUE(script.replaceWithText("touch '" + marker.getFullPathName() + "'\n", false, false, "\n"));

    EXPECT_FALSE(ElevatedFileCopy::processCommandLine("--verbose \"" + script.getFullPathName() + "\""));
    EXPECT_FALSE(ElevatedFileCopy::processCommandLine({}));
    for (const auto& line :
         {juce::String("--elevatedfilecopy"), "--elevatedfilecopy " + script.getFullPathName(),
          "--elevatedfilecopy \"" + (scratch / "missing.sh").getFullPathName() + "\"",
          juce::String("--elevatedfilecopy \"copy.sh\""),
          "--elevatedfilecopy \"" + scratch.root.getFullPathName() + "\""})
    {
        EXPECT_TRUE(ElevatedFileCopy::processCommandLine(line)) << line;
        EXPECT_FALSE(marker.exists()) << line;
    }

    EXPECT_TRUE(
        ElevatedFileCopy::processCommandLine("--elevatedfilecopy \"" + script.getFullPathName() + "\""));
    EXPECT_TRUE(marker.exists());
}

TEST(ProcessCommandLine, ARealProgramQuitsWithTheScriptsExitCode)
{
    ScratchFolder scratch;
    const auto script = scratch / "copy.sh";
    const auto marker = scratch / "ran";
    ASSERT_TRUE(
        script.replaceWithText("touch '" + marker.getFullPathName() + "'\nexit 7\n", false, false, "\n"));
    const juce::String probe(TARVO_ELEVATED_SELF_PROBE);

    // The probe quits with 42 on its own when the switch is missing.
    EXPECT_EQ(tarvo::test::runProgram({probe, "--other"}, scratch.root), 42);
    EXPECT_EQ(tarvo::test::runProgram({probe, "--elevatedfilecopy", "\"/no/such/script.sh\""}, scratch.root),
              0);
    EXPECT_FALSE(marker.exists());
    EXPECT_EQ(tarvo::test::runProgram({probe, "--elevatedfilecopy", "\"" + script.getFullPathName() + "\""},
                                      scratch.root),
              7);
    EXPECT_TRUE(marker.exists());
}

/** Runs work in a child process that has dropped to the user "nobody"; the
    runner it gets sends each command to this (root) process, which runs it
    and sends back the result. The child's exit code. */
int runUnprivileged(const std::function<int(const ElevatedFileCopy::Runner&)>& work,
                    const std::function<int(const juce::StringArray&)>& runAsRoot)
{
    int requests[2], replies[2];
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0)
        return -1;
    const auto* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(requests[0]);
        ::close(replies[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::getuid() == 0)
            ::_exit(100);
        ::prctl(PR_SET_DUMPABLE, 1); // as any program its user started
        const ElevatedFileCopy::Runner viaParent = [&](const juce::StringArray& command)
        {
            std::string message;
            for (const auto& argument : command)
                message += argument.toStdString() + '\0';
            const auto length = static_cast<std::uint32_t>(message.size());
            int result = 3;
            if (::write(requests[1], &length, sizeof length) != sizeof length ||
                ::write(requests[1], message.data(), length) != static_cast<ssize_t>(length) ||
                ::read(replies[0], &result, sizeof result) != sizeof result)
                return 3;
            return result;
        };
        ::_exit(work(viaParent)); // not exit(): the parent's clean-up is not ours to run
    }
    ::close(requests[1]);
    ::close(replies[0]);

    std::uint32_t length = 0;
    while (::read(requests[0], &length, sizeof length) == sizeof length)
    {
        std::string message(length, '\0');
        size_t got = 0;
        while (got < length)
        {
            const auto n = ::read(requests[0], message.data() + got, length - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        juce::StringArray command;
        for (size_t start = 0; start < message.size();)
        {
            const auto end = message.find('\0', start);
            command.add(juce::String::fromUTF8(message.data() + start, static_cast<int>(end - start)));
            start = end + 1;
        }
        const int result = runAsRoot(command);
        [[maybe_unused]] const auto sent = ::write(replies[1], &result, sizeof result);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RaisedRights, AnUnprivilegedUsersFailedAttemptsAreRepairedByTheScriptItsRootParentRuns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop to another user and raise rights again";

    for (const bool launchSelf : {false, true})
    {
        ScratchFolder scratch;
        const ScriptsFolder scripts(scratch.root);
        const auto sources = scratch / "sources";
        const auto locked = scratch / "locked"; // root's, 0755: nobody cannot write here
        const auto open = scratch / "open";
        ASSERT_TRUE(open.createDirectory());
        ASSERT_TRUE(sources.createDirectory());
        ASSERT_TRUE(locked.createDirectory());
        const auto names = tarvo::test::nastyNames();
        for (const auto& name : names)
        {
            ASSERT_TRUE(sources.getChildFile(name).replaceWithText(name, false, false, "\n"));
            ASSERT_TRUE(locked.getChildFile("old " + name).replaceWithText("old"));
            ASSERT_TRUE(locked.getChildFile("old folder " + name + "/inner.txt").create());
        }
        ASSERT_TRUE(locked.getChildFile("existing.txt").replaceWithText("stale"));
        // Readable by everybody, writable by root alone, whatever the umask.
        for (const auto& item : scratch.root.findChildFiles(juce::File::findFilesAndDirectories, true))
            ::chmod(item.getFullPathName().toRawUTF8(), item.isDirectory() ? 0755 : 0644);
        ::chmod(open.getFullPathName().toRawUTF8(), 0777);
        ::chmod(scripts.folder.getFullPathName().toRawUTF8(), 01777);

        juce::StringArray commandsRun;
        const auto runAsRoot = [&](const juce::StringArray& command)
        {
            commandsRun.add(command.joinIntoString("|"));
            auto program = command;
            if (launchSelf && program[0] == runningProgram())
                program.set(0, TARVO_ELEVATED_SELF_PROBE);
            const auto exitCode = tarvo::test::runProgram(program, scratch.root);
            return !exitCode ? 3 : *exitCode == 0 ? 0 : 1;
        };
        const auto work = [&](const ElevatedFileCopy::Runner& runner)
        {
            ElevatedFileCopy batch;
            batch.setRunner(runner);
            for (const auto& name : names)
            {
                batch.deleteItem(locked.getChildFile("old " + name));
                batch.deleteItem(locked.getChildFile("old folder " + name));
                batch.createDir(locked.getChildFile("made " + name));
                batch.copyFile(sources.getChildFile(name),
                               locked.getChildFile("deep " + name).getChildFile(name));
            }
            batch.copyFile(sources.getChildFile(names[0]), locked.getChildFile("existing.txt"));
            batch.copyFile(sources.getChildFile(names[0]), open.getChildFile("direct.txt"));
            return batch.execute(launchSelf);
        };

        EXPECT_EQ(runUnprivileged(work, runAsRoot), ElevatedFileCopy::done) << "launchSelf " << launchSelf;
        ASSERT_EQ(commandsRun.size(), 1);
        EXPECT_EQ(commandsRun[0].startsWith(runningProgram() + "|--elevatedfilecopy|"), launchSelf);

        for (const auto& name : names)
        {
            EXPECT_FALSE(locked.getChildFile("old " + name).exists()) << name;
            EXPECT_FALSE(locked.getChildFile("old folder " + name).exists()) << name;
            EXPECT_TRUE(locked.getChildFile("made " + name).isDirectory()) << name;
            EXPECT_EQ(locked.getChildFile("deep " + name).getChildFile(name).loadFileAsString(), name);
        }
        EXPECT_EQ(locked.getChildFile("existing.txt").loadFileAsString(), names[0]);
        // Done directly, with the user's own rights.
        struct stat info
        {
        };
        ASSERT_EQ(::stat(open.getChildFile("direct.txt").getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_NE(info.st_uid, 0u);
        EXPECT_TRUE(
            scratch.root.findChildFiles(juce::File::findFilesAndDirectories, true, "pwned*").isEmpty());
        EXPECT_TRUE(scripts.scripts().isEmpty());
        // Made, copied into, the stale file: nothing else is in the locked folder.
        EXPECT_EQ(locked.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2 * names.size() + 1);
    }
}
} // namespace
