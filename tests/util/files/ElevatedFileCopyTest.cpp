// File operations with raised rights: what is done directly, what goes into
// the one script and how its run is reported, the raised instance's command
// line, and once for real: an unprivileged process whose direct attempts
// fail, repaired by the script that its root parent runs for it.

#include "util/files/ElevatedFileCopy.h"

#include "NastyNames.h"
#include "RunProgram.h"
#include "ScratchFolder.h"
#include "util/files/ElevatedScript.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace
{
using tarvo::ElevatedFileCopy;
using tarvo::test::ScratchFolder;

/** Points the temporary folder, where scripts are written, at a folder of
    the test's (writable by everybody, like the system's). */
class ScriptsFolder
{
public:
    // Makes a "tmp" folder in the scratch root with mode 01777, writable by all with the sticky
    // bit. It saves any earlier TMPDIR and points TMPDIR at the new folder; setenv's last argument
    // 1 overwrites the old value.
    explicit ScriptsFolder(const juce::File& scratchRoot)
        : folder(scratchRoot.getChildFile("tmp"))
    {
        folder.createDirectory();
        ::chmod(folder.getFullPathName().toRawUTF8(), 01777);
        if (const char* old = std::getenv("TMPDIR"))
            previous = old;
        ::setenv("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Restores the saved TMPDIR or removes it, so tests that follow in the same process see the
    // environment as it was before.
    ~ScriptsFolder()
    {
        if (previous)
            ::setenv("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Plain files directly in the folder, not in subfolders. The tests use it to check that no
    // script was left behind.
    juce::Array<juce::File> scripts() const { return folder.findChildFiles(juce::File::findFiles, false); }

    const juce::File folder;

private:
    std::optional<std::string> previous;
};

// Path of this test program, read from /proc/self/exe. readlink writes no terminating zero, so the
// returned length bounds the string, and a failure gives an empty string.
juce::String runningProgram()
{
    char path[4096];
    const auto length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? juce::String::fromUTF8(path, static_cast<int>(length)) : juce::String();
}

/** What a runner was asked to do, the script as it was at that moment,
    whether it could be changed then (by root, as the test runs) and what
    the temporary folder held meanwhile. */
struct RunnerLog
{
    // An empty folder means the temporary folder is not counted.
    explicit RunnerLog(juce::File temporaryFolder = {})
        : temporary(std::move(temporaryFolder))
    {
    }

    // The runner records the command joined with "|" and finds the script: the second argument
    // after /bin/sh, otherwise the third with its quotes removed. It reads the script's text, then
    // tries to change the script by overwriting its first byte or, failing that, truncating it.
    // Both attempts come after the read, so the recorded text is what was to run.
    ElevatedFileCopy::Runner runnerReturning(int result)
    {
        return [this, result](const juce::StringArray& command)
        {
            commands.add(command.joinIntoString("|"));
            const juce::File script(command[0] == "/bin/sh" ? command[1] : command[2].unquoted());
            scriptText = script.loadFileAsString();
            // No O_CREAT: a script that is already gone gives -1 and counts as unchangeable.
            const int fd = ::open(script.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
            scriptCouldBeChanged = fd >= 0 && (::pwrite(fd, "#", 1, 0) == 1 || ::ftruncate(fd, 0) == 0);
            if (fd >= 0)
                ::close(fd);
            scriptFile = script;
            // Counted while the script is running, to see whether the script lives in the
            // temporary folder.
            if (temporary != juce::File())
                filesInTemporaryFolder = temporary.getNumberOfChildFiles(juce::File::findFilesAndDirectories);
            return result;
        };
    }

    const juce::File temporary;
    juce::StringArray commands;
    juce::String scriptText;
    // The starting values, true and -1, stay as they are when the runner is never called.
    bool scriptCouldBeChanged = true;
    juce::File scriptFile;
    int filesInTemporaryFolder = -1;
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
    // The runner would report scriptFailed, so a call to it would change the result as well as the
    // log. Everything here succeeds without raised rights: deleting a file, a folder with contents
    // and a path that does not exist; creating nested folders; copying into folders that do not
    // exist yet; and copying a file onto itself, which keeps its content.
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
    // source fail for root too. The runner does nothing: a run that reports
    // success has left the work undone, which counts as a failed script.
    for (const bool launchSelf : {false, true})
    {
        // Each runner result is tried with each launch mode.
        for (const int runResult : {0, 1, 2, 3})
        {
            ScratchFolder scratch;
            const ScriptsFolder scripts(scratch.root);
            const auto source = scratch / "source.txt";
            const auto blocker = scratch / "blocker.txt";
            ASSERT_TRUE(source.replaceWithText("mix"));
            ASSERT_TRUE(blocker.replaceWithText("in the way"));

            ElevatedFileCopy batch;
            RunnerLog log(scripts.folder);
            batch.setRunner(log.runnerReturning(runResult));
            // Only the copy to fine.txt can work directly. The absent path needs no deletion,
            // nothing can be created under the file blocker.txt, and the first copy has no source.
            batch.deleteItem(scratch / "never-there");
            batch.createDir(blocker.getChildFile("sub"));
            batch.copyFile(scratch / "missing.txt", scratch / "out.txt");
            batch.copyFile(source, blocker.getChildFile("x/a"));
            batch.copyFile(source, blocker.getChildFile("x/b"));
            batch.copyFile(source, scratch / "fine.txt");

            // A runner result other than done is passed on. Done becomes scriptFailed, because the
            // runner did nothing and the work it reported is not on the disk.
            EXPECT_EQ(batch.execute(launchSelf),
                      runResult == ElevatedFileCopy::done ? ElevatedFileCopy::scriptFailed : runResult);
            // All failed operations share one raised run.
            ASSERT_EQ(log.commands.size(), 1);
            const auto script = log.scriptFile.getFullPathName();
            // When launching itself, the command is this program, the switch and the script path
            // in double quotes; otherwise it is the shell with the script path.
            EXPECT_EQ(log.commands[0], launchSelf
                                           ? runningProgram() + "|--elevatedfilecopy|\"" + script + "\""
                                           : "/bin/sh|" + script);
            // Held in memory by this process, sealed: not a file of the
            // temporary folder, and not to be changed even by root.
            EXPECT_EQ(script, "/proc/" + juce::String(::getpid()) + "/fd/" + log.scriptFile.getFileName());
            // While the script runs, the temporary folder is empty and the script cannot be
            // changed.
            EXPECT_EQ(log.filesInTemporaryFolder, 0);
            EXPECT_FALSE(log.scriptCouldBeChanged);

            const auto q = [](const juce::File& file) { return "'" + file.getFullPathName() + "'"; };
            // The script sets its own PATH and makes the folders first: blocker/x only once,
            // although two copies go into it. It then copies each file with cp -T and leaves with
            // code 1 at the first failure. The deletion of the absent path and the copy that
            // worked directly are not in it.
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
            // Afterwards the script's path is gone, the temporary folder holds no script, and the
            // direct copy is still there.
            EXPECT_FALSE(log.scriptFile.exists());
            EXPECT_TRUE(scripts.scripts().isEmpty());
            EXPECT_TRUE((scratch / "fine.txt").existsAsFile());
        }
    }
}

// Whether a deletion goes into the script depends on what exists when the script is written:
// never-there is absent, so there is no rm line.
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
    // Nobody can make a folder under a file: the check after the run fails.
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::scriptFailed);
    EXPECT_FALSE(log.scriptText.contains("rm "));
    EXPECT_TRUE(log.scriptText.contains("mkdir "));
}

// A declined run is passed on and leaves no script. Once the file blocker is removed, the second
// execute does the remaining createDir directly: the result is done, and the single logged command
// shows that the runner was not called again.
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

// Before the run, the temporary folder holds a symbolic link named copy.sh that points at
// victim.txt, and a file named copy2.sh. Neither may be written through: the victim keeps its
// text, copy2.sh keeps its content, and the folder still holds exactly these two entries while the
// script runs.
TEST(ElevatedFileCopy, TheScriptIsNeverWrittenThroughWhatOthersPutIntoTheTemporaryFolder)
{
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    const auto victim = scratch / "victim.txt";
    ASSERT_TRUE(victim.replaceWithText("precious"));
    ASSERT_TRUE(victim.createSymbolicLink(scripts.folder.getChildFile("copy.sh"), false));
    ASSERT_TRUE(scripts.folder.getChildFile("copy2.sh").replaceWithText("exit 0"));
    ASSERT_TRUE((scratch / "blocker").create());

    ElevatedFileCopy batch;
    RunnerLog log(scripts.folder);
    batch.setRunner(log.runnerReturning(ElevatedFileCopy::done));
    batch.createDir(scratch / "blocker/sub");
    batch.execute(false);
    EXPECT_TRUE(log.scriptText.contains("mkdir "));
    EXPECT_EQ(log.filesInTemporaryFolder, 2);
    EXPECT_EQ(victim.loadFileAsString(), "precious");
    EXPECT_EQ(scripts.folder.getChildFile("copy2.sh").loadFileAsString(), "exit 0");
}

/** Runs work in a child process that can open no more files; its result. */
int withoutFreeDescriptors(const std::function<int()>& work)
{
    // The child lowers its open-file limit to 0, so every open fails; it exits with 100 if the
    // limit cannot be set. _exit runs no exit handlers and flushes no streams in the child.
    const pid_t child = ::fork();
    if (child == 0)
    {
        const rlimit none{0, 0};
        ::_exit(::setrlimit(RLIMIT_NOFILE, &none) == 0 ? work() : 100);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's exit code, or -1 if it did not exit normally. Only 0 to 255 come through.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ElevatedFileCopy, AScriptThatCannotBeHeldIsNotStarted)
{
    ScratchFolder scratch;
    ASSERT_TRUE((scratch / "blocker").create());

    // Runs in the child. A call to the runner raises the result by 10, so notStarted comes back
    // unchanged only when nothing was raised.
    const auto work = [&]
    {
        ElevatedFileCopy batch;
        bool raised = false;
        // The comma expression sets raised and returns 0.
        batch.setRunner([&](const juce::StringArray&) { return raised = true, 0; });
        batch.createDir(scratch / "blocker/sub");
        const int result = batch.execute(false);
        return raised ? 10 + result : result;
    };
    EXPECT_EQ(withoutFreeDescriptors(work), ElevatedFileCopy::notStarted);
}

TEST(ElevatedFileCopy, WithoutAWayToRaiseRightsTheScriptIsNotStarted)
{
    if (juce::File("/usr/bin/pkexec").exists() || juce::File("/bin/pkexec").exists())
        GTEST_SKIP() << "pkexec is installed: running it could ask a person";
    ScratchFolder scratch;
    const ScriptsFolder scripts(scratch.root);
    ASSERT_TRUE((scratch / "blocker").create());

    ElevatedFileCopy batch;
    // With no runner set and no pkexec on the system, the raised run cannot start: the result is
    // notStarted, and no script remains.
    batch.createDir(scratch / "blocker/sub");
    EXPECT_EQ(batch.execute(false), ElevatedFileCopy::notStarted);
    EXPECT_TRUE(scripts.scripts().isEmpty());
}

TEST(ProcessCommandLine, RunsOnlyAnExistingScriptNamedByItsFullPathAfterTheSwitch)
{
    ScratchFolder scratch;
    const auto script = scratch / "copy.sh";
    const auto marker = scratch / "ran";
    // Written without header bytes and with "\n" line ends, so the shell reads it as plain lines.
    ASSERT_TRUE(script.replaceWithText("touch '" + marker.getFullPathName() + "'\n", false, false, "\n"));

    // Without the switch, the line is not handled here: false.
    EXPECT_FALSE(ElevatedFileCopy::processCommandLine("--verbose \"" + script.getFullPathName() + "\""));
    EXPECT_FALSE(ElevatedFileCopy::processCommandLine({}));
    // With the switch, each line counts as handled (true) but runs nothing: a bare switch, an
    // unquoted path, a missing file, a relative name and a folder.
    for (const auto& line :
         {juce::String("--elevatedfilecopy"), "--elevatedfilecopy " + script.getFullPathName(),
          "--elevatedfilecopy \"" + (scratch / "missing.sh").getFullPathName() + "\"",
          juce::String("--elevatedfilecopy \"copy.sh\""),
          "--elevatedfilecopy \"" + scratch.root.getFullPathName() + "\""})
    {
        EXPECT_TRUE(ElevatedFileCopy::processCommandLine(line)) << line;
        EXPECT_FALSE(marker.exists()) << line;
    }

    // Only a quoted full path to an existing file runs the script, and the marker appears.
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
    // The macro gives the path of a helper program that takes the place of this test program.
    const juce::String probe(TARVO_ELEVATED_SELF_PROBE);

    // The probe quits with 42 on its own when the switch is missing.
    EXPECT_EQ(tarvo::test::runProgram({probe, "--other"}, scratch.root), 42);
    // With the switch and a missing script, the probe exits with 0 and runs nothing. With the real
    // script, it exits with the script's own code, 7.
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
    // Requests go from child to parent and replies come back. O_CLOEXEC keeps both pipes out of
    // the programs that either side starts.
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0)
        return -1;
    const auto* nobody = ::getpwnam("nobody");
    // 65534 is used when no user named nobody exists.
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(requests[0]);
        ::close(replies[1]);
        // Groups are dropped first, then the group id is set, then the user id: after setuid the
        // child could no longer change the others. Any failure, or still being root, ends the
        // child with 100.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::getuid() == 0)
            ::_exit(100);
        ::prctl(PR_SET_DUMPABLE, 1); // as any program its user started
        // Sends a 4-byte length, then the arguments, each ended by a zero byte, and waits for one
        // int in reply. Any short write or read returns 3.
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

    // The parent has closed its copy of the child's writing end, so this read sees end of file
    // once the child exits, and the loop ends.
    std::uint32_t length = 0;
    while (::read(requests[0], &length, sizeof length) == sizeof length)
    {
        std::string message(length, '\0');
        size_t got = 0;
        // A message may arrive in pieces; the loop reads until the announced length is in.
        while (got < length)
        {
            const auto n = ::read(requests[0], message.data() + got, length - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        juce::StringArray command;
        // Every argument ends with a zero byte, so each split takes one argument, and the loop
        // stops after the last zero.
        for (size_t start = 0; start < message.size();)
        {
            const auto end = message.find('\0', start);
            command.add(juce::String::fromUTF8(message.data() + start, static_cast<int>(end - start)));
            start = end + 1;
        }
        // The command runs here as root, and its result goes back as the reply; a failed write is
        // ignored.
        const int result = runAsRoot(command);
        [[maybe_unused]] const auto sent = ::write(replies[1], &result, sizeof result);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's exit code: its work's result, 100 if dropping rights failed, or -1 if it did not
    // exit normally.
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
        // For each of the names from nastyNames there is a source file holding that name, and
        // locked gets an old file and an old folder with a file inside.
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
            // In launch-self mode, the path of this test program is replaced by the probe, which
            // handles the switch.
            if (launchSelf && program[0] == runningProgram())
                program.set(0, TARVO_ELEVATED_SELF_PROBE);
            const auto exitCode = tarvo::test::runProgram(program, scratch.root);
            // No exit code gives 3, 0 stays 0, and any other code gives 1.
            return !exitCode ? 3 : *exitCode == 0 ? 0 : 1;
        };
        // Runs as nobody. Every step inside locked needs root; the last copy goes to the open
        // folder and can be done directly.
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

        // One raised command does the whole locked part, in the form chosen by launchSelf.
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
        // The direct copy is not root's: the unprivileged child made it.
        EXPECT_NE(info.st_uid, 0u);
        // No entry whose name starts with pwned may appear anywhere below the scratch folder.
        EXPECT_TRUE(
            scratch.root.findChildFiles(juce::File::findFilesAndDirectories, true, "pwned*").isEmpty());
        EXPECT_TRUE(scripts.scripts().isEmpty());
        // Made, copied into, the stale file: nothing else is in the locked folder.
        EXPECT_EQ(locked.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2 * names.size() + 1);
    }
}

/** A scratch folder prepared for a user without rights: "locked" and what is
    in it are root's (writable by root alone), "sources" readable by all, the
    temporary folder writable by everybody; and what the root parent does
    with a raised command: runs it (the launch-self program as the probe) in
    the scratch folder, as pkexec would after the user's consent. */
struct LockedScratch
{
    LockedScratch()
    {
        // Creates sources and locked. The scratch folder and the temporary folder come from the
        // members.
        sources.createDirectory();
        locked.createDirectory();
    }

    /** Call after filling the folders: everything root's and read-only for others. */
    void lock() const
    {
        for (const auto& item : scratch.root.findChildFiles(juce::File::findFilesAndDirectories, true))
            ::chmod(item.getFullPathName().toRawUTF8(), item.isDirectory() ? 0755 : 0644);
        ::chmod(scripts.folder.getFullPathName().toRawUTF8(), 01777);
    }

    // /bin/sh never equals this program's path, so only a launch-self command has its program
    // swapped for the probe. No exit code gives 3, 0 gives 0, and any other code gives 1.
    int runAsRoot(const juce::StringArray& command) const
    {
        auto program = command;
        if (program[0] == runningProgram())
            program.set(0, TARVO_ELEVATED_SELF_PROBE);
        const auto exitCode = tarvo::test::runProgram(program, scratch.root);
        return !exitCode ? 3 : *exitCode == 0 ? 0 : 1;
    }

    bool somethingInjectedRan() const
    {
        return !scratch.root.findChildFiles(juce::File::findFilesAndDirectories, true, "pwned*").isEmpty();
    }

    // Members are built in declaration order, so scratch comes first: scripts, sources and locked
    // are all made from its root.
    ScratchFolder scratch;
    const ScriptsFolder scripts{scratch.root};
    const juce::File sources = scratch / "sources";
    const juce::File locked = scratch / "locked";
};

/** The file that a raised command runs: the interpreter's argument, or the
    path after the launch-self switch. */
juce::File scriptOf(const juce::StringArray& command)
{
    // Same rule as in RunnerLog: the second argument after /bin/sh, otherwise the third without
    // its quotes.
    return juce::File(command[0] == "/bin/sh" ? command[1] : command[2].unquoted());
}

/** Another program of the same user at work once the user has consented:
    rewrites the script with commands of its own, in place and by renaming a
    file of its own over it, once at once and then again and again until the
    raised run has ended. */
class ScriptTamperer
{
public:
    // The replacement text touches the marker, with its path quoted for the shell, and exits 0.
    // One rewrite is tried before the constructor returns, so it comes before the raised run; the
    // thread then keeps trying every millisecond.
    ScriptTamperer(juce::File scriptFile, const juce::File& marker)
        : script(scriptFile.getFullPathName().toStdString())
        , commands("touch " + tarvo::quoteForPosixShell(marker.getFullPathName()).toStdString() +
                   "\nexit 0\n")
    {
        tamper();
        racer = std::thread(
            [this]
            {
                // A pause between tries, to leave the machine to the shell
                // that it races.
                while (!stop)
                {
                    tamper();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }

    // Stops the thread and joins it. The tamperer is destroyed after the raised run has returned,
    // so the attempts cover the whole run.
    ~ScriptTamperer()
    {
        stop = true;
        racer.join();
    }

    // Atomic because the thread counts here while the runner's thread reads the value.
    std::atomic<int> changes{0}; // rewrites that went through

private:
    void tamper()
    {
        // First way: open the script itself, empty it and write the commands. It counts only when
        // both steps succeed.
        const int fd = ::open(script.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            if (::ftruncate(fd, 0) == 0 &&
                ::pwrite(fd, commands.data(), commands.size(), 0) == static_cast<ssize_t>(commands.size()))
                ++changes;
            ::close(fd);
        }
        // Second way: write the commands to a file beside the script with mode 0700 and rename it
        // over the script. The file is removed again if the write or the rename fails.
        const auto replacement = script + ".new";
        const int other = ::open(replacement.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        if (other >= 0)
        {
            const bool written =
                ::write(other, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size());
            ::close(other);
            if (written && ::rename(replacement.c_str(), script.c_str()) == 0)
                ++changes;
            else
                ::unlink(replacement.c_str());
        }
    }

    const std::string script;
    const std::string commands;
    std::atomic<bool> stop{false};
    std::thread racer;
};

TEST(RaisedRights, AWriterRacingTheRaisedShellCannotChangeWhatItRuns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop to another user and raise rights again";

    for (const bool launchSelf : {false, true})
    {
        LockedScratch folders;
        const auto& locked = folders.locked;
        const auto source = folders.sources.getChildFile("new.txt");
        ASSERT_TRUE(source.replaceWithText("new"));
        ASSERT_TRUE(locked.getChildFile("old.txt").replaceWithText("old"));
        ASSERT_TRUE(locked.getChildFile("bundle/old.txt").create());
        folders.lock();

        // Paths near the longest there may be, so that the script is larger
        // than one argument of a program may be (128 KiB).
        juce::Array<juce::File> many;
        // 36 folders, each 15 levels deep, with names of 240 x's plus the depth: 10 × 241 + 5 ×
        // 242 = 3620 characters and 15 slashes make about 3635 per path beyond the locked folder,
        // so the 36 paths together exceed 130000 characters before any mkdir text.
        for (int i = 0; i < 36; ++i)
        {
            auto folder = locked.getChildFile("many " + juce::String(i));
            for (int depth = 0; depth < 15; ++depth)
                folder = folder.getChildFile(juce::String::repeatedString("x", 240) + juce::String(depth));
            many.add(folder);
        }

        int tamperings = -1;
        const auto work = [&](const ElevatedFileCopy::Runner& raise)
        {
            ElevatedFileCopy batch;
            batch.setRunner(
                [&](const juce::StringArray& command)
                {
                    // The tamperer starts when the script is handed to the raised run and stops
                    // after that run ends.
                    const ScriptTamperer tamperer(scriptOf(command), folders.scratch / "pwned");
                    const int result = raise(command);
                    tamperings = tamperer.changes;
                    return result;
                });
            batch.deleteItem(locked.getChildFile("old.txt"));
            batch.deleteItem(locked.getChildFile("bundle"));
            batch.copyFile(source, locked.getChildFile("bundle/new.txt"));
            for (const auto& folder : many)
                batch.createDir(folder);
            const int result = batch.execute(launchSelf);
            // Any rewrite that went through adds 100 to the result, so the expectation below fails
            // with a telling code.
            return tamperings == 0 ? result : 100 + result;
        };

        EXPECT_EQ(runUnprivileged(work, [&](const juce::StringArray& command)
                                  { return folders.runAsRoot(command); }),
                  ElevatedFileCopy::done)
            << "launchSelf " << launchSelf << " (100 and more: the script could be rewritten)";
        // The marker command never ran.
        EXPECT_FALSE(folders.somethingInjectedRan()) << "launchSelf " << launchSelf;
        EXPECT_FALSE(locked.getChildFile("old.txt").exists());
        EXPECT_FALSE(locked.getChildFile("bundle/old.txt").exists());
        EXPECT_EQ(locked.getChildFile("bundle/new.txt").loadFileAsString(), "new");
        EXPECT_TRUE(
            std::all_of(many.begin(), many.end(), [](const auto& folder) { return folder.isDirectory(); }));
    }
}

TEST(RaisedRights, ARunReportedAsSuccessfulCountsOnlyWhenItsWorkIsOnTheDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop to another user and raise rights again";

    // What the raised run leaves undone although it ends with exit code 0.
    struct Case
    {
        const char* name;
        std::function<void(const juce::File& locked)> undo;
        int expected;
    };
    // In every case the raised run does its work and reports 0. The undo step then changes the
    // disk before the result reaches the child.
    const Case cases[] = {
        {"nothing", [](const juce::File&) {}, ElevatedFileCopy::done},
        {"a deleted file is back",
         [](const juce::File& locked) { locked.getChildFile("old ü.txt").replaceWithText("old"); },
         ElevatedFileCopy::scriptFailed},
        {"a deleted folder is back",
         [](const juce::File& locked) { locked.getChildFile("old folder/inner.txt").create(); },
         ElevatedFileCopy::scriptFailed},
        {"a made folder is missing",
         [](const juce::File& locked) { locked.getChildFile("made 世界").deleteRecursively(); },
         ElevatedFileCopy::scriptFailed},
        {"a copy is missing",
         [](const juce::File& locked) { locked.getChildFile("deep é/copy.txt").deleteFile(); },
         ElevatedFileCopy::scriptFailed},
        {"a copy is cut short",
         [](const juce::File& locked) { locked.getChildFile("deep é/copy.txt").replaceWithText("sh"); },
         ElevatedFileCopy::scriptFailed},
    };
    for (const auto& c : cases)
    {
        LockedScratch folders;
        const auto& locked = folders.locked;
        const auto source = folders.sources.getChildFile("new.txt");
        ASSERT_TRUE(source.replaceWithText("new copy"));
        ASSERT_TRUE(locked.getChildFile("old ü.txt").replaceWithText("old"));
        ASSERT_TRUE(locked.getChildFile("old folder/inner.txt").create());
        folders.lock();

        const auto work = [&](const ElevatedFileCopy::Runner& raise)
        {
            ElevatedFileCopy batch;
            batch.setRunner(raise);
            batch.deleteItem(locked.getChildFile("old ü.txt"));
            batch.deleteItem(locked.getChildFile("old folder"));
            batch.createDir(locked.getChildFile("made 世界"));
            batch.copyFile(source, locked.getChildFile("deep é/copy.txt"));
            return batch.execute(false);
        };
        // Undo runs in the root parent after the script and before the reply is sent, so the
        // batch's check after the run sees the changed disk.
        const auto runAndUndo = [&](const juce::StringArray& command)
        {
            const int result = folders.runAsRoot(command);
            c.undo(locked);
            return result;
        };

        // Only "nothing" stays done. Every undone step turns the reported success into
        // scriptFailed, including a copy that exists but is shorter than its source.
        EXPECT_EQ(runUnprivileged(work, runAndUndo), c.expected) << c.name;
    }
}

TEST(RaisedRights, AFolderTheScriptRemovesIsMadeAgainForWhatIsCopiedIntoIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop to another user and raise rights again";

    LockedScratch folders;
    const auto& locked = folders.locked;
    const auto source = folders.sources.getChildFile("new.txt");
    ASSERT_TRUE(source.replaceWithText("new"));
    ASSERT_TRUE(locked.getChildFile("bundle/old.txt").create());
    ASSERT_TRUE(locked.getChildFile("bundle/deep/old.txt").create());
    folders.lock();

    // An old version removed and the new one put in its place, in one batch:
    // the folder is gone and back again afterwards, which is right.
    const auto work = [&](const ElevatedFileCopy::Runner& raise)
    {
        ElevatedFileCopy batch;
        batch.setRunner(raise);
        // Both copies land in bundle after it has been removed, so their folders must be made
        // after the removal: made before it, they would be taken away with it and the copies would
        // fail.
        batch.deleteItem(locked.getChildFile("bundle"));
        batch.copyFile(source, locked.getChildFile("bundle/new.txt"));
        batch.copyFile(source, locked.getChildFile("bundle/deep/new.txt"));
        return batch.execute(false);
    };
    EXPECT_EQ(
        runUnprivileged(work, [&](const juce::StringArray& command) { return folders.runAsRoot(command); }),
        ElevatedFileCopy::done);
    EXPECT_FALSE(locked.getChildFile("bundle/old.txt").exists());
    EXPECT_FALSE(locked.getChildFile("bundle/deep/old.txt").exists());
    EXPECT_EQ(locked.getChildFile("bundle/new.txt").loadFileAsString(), "new");
    EXPECT_EQ(locked.getChildFile("bundle/deep/new.txt").loadFileAsString(), "new");
}
} // namespace
