// The scripts that run with raised rights: the Windows batch text line for
// line, and the POSIX shell text run by the real /bin/sh on paths that try
// to break out of their quoting.

#include "util/files/ElevatedScript.h"

#include "NastyNames.h"
#include "RunProgram.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::ElevatedScript;
using tarvo::test::ScratchFolder;

// Pins the exact batch text: the deletion comes first, then a guarded mkdir for the folder, a
// blank line, then the copy followed by an errorlevel check that jumps to the error label. Each
// line ends in CRLF, and each path is wrapped in double quotes so its spaces stay inside one
// argument.
TEST(WindowsBatch, OneFailedDeletionAndOneCopyIntoAMissingFolderByteForByte)
{
    ElevatedScript script;
    // A false flag marks a plain file, which becomes del /f.
    script.deletions.push_back({"C:\\Users\\Ann\\AppData\\old plugin.dll", false});
    // The existence test in front of mkdir skips a folder that is already there, so that line is
    // not a failure.
    script.foldersToCreate.add("C:\\Program Files\\Velquist\\Cambrel");
    script.copies.emplace_back("C:\\Users\\Ann\\Downloads\\Cambrel.dll",
                               "C:\\Program Files\\Velquist\\Cambrel\\Cambrel.dll");

    EXPECT_EQ(tarvo::toWindowsBatch(script).toStdString(),
              "del /f \"C:\\Users\\Ann\\AppData\\old plugin.dll\"\r\n"
              "if not exist \"C:\\Program Files\\Velquist\\Cambrel\" mkdir \"C:\\Program "
              "Files\\Velquist\\Cambrel\"\r\n"
              "\r\n"
              "copy \"C:\\Users\\Ann\\Downloads\\Cambrel.dll\" \"C:\\Program "
              "Files\\Velquist\\Cambrel\\Cambrel.dll\"\r\n"
              "if %errorlevel% neq 0 goto :error\r\n"
              "exit /b 0\r\n"
              ":error\r\n"
              "exit /b 1\r\n");
}

// A true flag marks a folder, which becomes rmdir /s /q and takes its contents with it. Each
// percent sign in a path is doubled so cmd reads it literally instead of expanding it: %TEMP%
// becomes %%TEMP%% and %1 becomes %%1.
TEST(WindowsBatch, FoldersAreRemovedWithTheirContentsAndPercentSignsAreDoubledInEveryPath)
{
    ElevatedScript script;
    script.deletions.push_back({"C:\\Temp\\100% done", true});
    script.deletions.push_back({"C:\\Temp\\%TEMP%.txt", false});
    script.foldersToCreate.add("C:\\Mix %1");
    // An already doubled pair is doubled again, so c%%d becomes c%%%%d: every sign is escaped on
    // its own, with no regard to its neighbours.
    script.copies.emplace_back("C:\\a%b", "C:\\Mix %1\\c%%d");

    // The script's own %errorlevel% stays single because it is meant to expand.
    EXPECT_EQ(tarvo::toWindowsBatch(script).toStdString(),
              "rmdir /s /q \"C:\\Temp\\100%% done\"\r\n"
              "del /f \"C:\\Temp\\%%TEMP%%.txt\"\r\n"
              "if not exist \"C:\\Mix %%1\" mkdir \"C:\\Mix %%1\"\r\n"
              "\r\n"
              "copy \"C:\\a%%b\" \"C:\\Mix %%1\\c%%%%d\"\r\n"
              "if %errorlevel% neq 0 goto :error\r\n"
              "exit /b 0\r\n"
              ":error\r\n"
              "exit /b 1\r\n");
}

// Passing true adds a prologue. chcp 65001 switches the code page, then a variable is set to text
// that is one character when read as UTF-8. If cmd reads it another way, the text spans several
// characters, the substring from index 1 is not empty, and the script exits with 1 before any
// deletion or copy.
TEST(WindowsBatch, AScriptWrittenAsUtf8FirstSwitchesToItAndStopsWhenItDoesNotReadBackAsUtf8)
{
    ElevatedScript script;
    script.deletions.push_back(
        {juce::String::fromUTF8("C:\\Mix\\M\xc3\xbcller \xe4\xb8\x96\xe7\x95\x8c.wav"), false});
    // Both the deletion and the copy target use non-ASCII paths, so the expected text checks that
    // their bytes pass through unchanged.
    script.copies.emplace_back("C:\\a.dll", juce::String::fromUTF8("C:\\Caf\xc3\xa9\\a.dll"));

    const auto text = tarvo::toWindowsBatch(script, true);
    EXPECT_EQ(text.toStdString(), "chcp 65001 >nul\r\n"
                                  "set \"utf8check=\xe4\xb8\x96\"\r\n"
                                  "if not \"%utf8check:~1%\"==\"\" exit /b 1\r\n"
                                  "del /f \"C:\\Mix\\M\xc3\xbcller \xe4\xb8\x96\xe7\x95\x8c.wav\"\r\n"
                                  "\r\n"
                                  "copy \"C:\\a.dll\" \"C:\\Caf\xc3\xa9\\a.dll\"\r\n"
                                  "if %errorlevel% neq 0 goto :error\r\n"
                                  "exit /b 0\r\n"
                                  ":error\r\n"
                                  "exit /b 1\r\n");
    // Without: the same lines, none before them.
    EXPECT_EQ(tarvo::toWindowsBatch(script), text.fromFirstOccurrenceOf("exit /b 1\r\n", false, false));
}

// Single quotes make the shell take every character literally, including spaces, $, backticks and
// newlines.
TEST(PosixShell, QuotingKeepsEveryCharacterInsideOneWord)
{
    EXPECT_EQ(tarvo::quoteForPosixShell("plain"), "'plain'");
    // A quote cannot be escaped inside single quotes, so it closes the quote, adds a
    // backslash-escaped quote and reopens: it's becomes 'it'\''s'.
    EXPECT_EQ(tarvo::quoteForPosixShell("it's"), "'it'\\''s'");
    // An empty string still gives '', so it stays one empty argument instead of vanishing from the
    // command line.
    EXPECT_EQ(tarvo::quoteForPosixShell(""), "''");
}

// Writes the generated shell text into the scratch folder and runs it with /bin/sh, using the
// scratch root as the working directory.
struct ShellRun : ::testing::Test
{
    int run(const ElevatedScript& script)
    {
        const auto file = scratch / "script.sh";
        // The script is written as plain 8-bit text with no byte-order mark and with \n line ends.
        EXPECT_TRUE(file.replaceWithText(tarvo::toPosixShell(script), false, false, "\n"));
        // value_or(-1) turns a run that produced no exit code into -1, which none of the expected
        // codes below accept.
        return tarvo::test::runProgram({"/bin/sh", file.getFullPathName()}, scratch.root).value_or(-1);
    }

    bool nothingRan() const
    {
        // Searches the whole tree, recursively, for any file or folder whose name starts with
        // pwned. Finding one counts as proof that text from a path was executed.
        return scratch.root.findChildFiles(juce::File::findFilesAndDirectories, true, "pwned*").isEmpty();
    }

    ScratchFolder scratch;
};

// Each nasty name gets a file to delete, a folder with contents to delete recursively, a folder to
// make, and a copy. A split or misquoted argument would show up as a leftover, a missing result or
// a stray file.
TEST_F(ShellRun, PathsThatTryToBreakOutEndUpExactlyWhereTheyShouldAndRunNothing)
{
    ElevatedScript script;
    for (const auto& name : tarvo::test::nastyNames())
    {
        const auto source = scratch / ("source " + name);
        // The source holds its own name as text, so the content check below also proves which
        // source landed at which target.
        ASSERT_TRUE(source.replaceWithText(name, false, false, "\n"));
        ASSERT_TRUE((scratch / ("old " + name)).replaceWithText("old"));
        // create() on a nested path makes the enclosing folder too, giving the recursive deletion
        // something inside to remove.
        ASSERT_TRUE((scratch / ("old folder " + name + "/inner.txt")).create());
        script.deletions.push_back({(scratch / ("old " + name)).getFullPathName(), false});
        script.deletions.push_back({(scratch / ("old folder " + name)).getFullPathName(), true});
        script.foldersToCreate.add((scratch / ("made " + name)).getFullPathName());
        script.copies.emplace_back(source.getFullPathName(), (scratch / ("copy " + name)).getFullPathName());
    }

    // 0 means the script reached its end without a failed copy.
    EXPECT_EQ(run(script), 0);
    for (const auto& name : tarvo::test::nastyNames())
    {
        EXPECT_FALSE((scratch / ("old " + name)).exists()) << name;
        EXPECT_FALSE((scratch / ("old folder " + name)).exists()) << name;
        EXPECT_TRUE((scratch / ("made " + name)).isDirectory()) << name;
        EXPECT_EQ((scratch / ("copy " + name)).loadFileAsString(), name);
    }
    // The top-level count below is three entries per name (source, made folder, copy) plus the
    // script. With 10 names that is 31, so any extra entry made by a split path breaks it.
    EXPECT_TRUE(nothingRan());
    // Made, copied, the sources, the script: nothing else appeared.
    EXPECT_EQ(scratch.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories),
              3 * tarvo::test::nastyNames().size() + 1);
}

// Deletions, including one of a folder that was never there, and folder creation all run before
// the copies. The missing source fails the second copy, and its check ends the script with 1, so
// the third copy never runs even though its source exists.
TEST_F(ShellRun, TheFirstFailingCopyEndsTheScriptWithExitCodeOneAfterDeletionsAndFolders)
{
    ASSERT_TRUE((scratch / "good.txt").replaceWithText("good"));
    ASSERT_TRUE((scratch / "doomed.txt").create());
    ElevatedScript script;
    script.deletions.push_back({(scratch / "doomed.txt").getFullPathName(), false});
    script.deletions.push_back({(scratch / "never-there").getFullPathName(), true});
    script.foldersToCreate.add((scratch / "made").getFullPathName());
    script.copies.emplace_back((scratch / "good.txt").getFullPathName(),
                               (scratch / "first.txt").getFullPathName());
    script.copies.emplace_back((scratch / "missing.txt").getFullPathName(),
                               (scratch / "second.txt").getFullPathName());
    script.copies.emplace_back((scratch / "good.txt").getFullPathName(),
                               (scratch / "third.txt").getFullPathName());

    EXPECT_EQ(run(script), 1);
    EXPECT_FALSE((scratch / "doomed.txt").exists());
    EXPECT_TRUE((scratch / "made").isDirectory());
    EXPECT_TRUE((scratch / "first.txt").existsAsFile());
    EXPECT_FALSE((scratch / "second.txt").exists());
    EXPECT_FALSE((scratch / "third.txt").exists());
}

// cp onto an existing folder would normally put the file inside it. Here the script must fail with
// 1 instead, and folder/file.txt must never appear.
TEST_F(ShellRun, ACopyOntoAFolderFailsInsteadOfLandingInsideIt)
{
    ASSERT_TRUE((scratch / "file.txt").replaceWithText("x"));
    ASSERT_TRUE((scratch / "folder").createDirectory());
    ElevatedScript script;
    script.copies.emplace_back((scratch / "file.txt").getFullPathName(),
                               (scratch / "folder").getFullPathName());

    EXPECT_EQ(run(script), 1);
    EXPECT_FALSE((scratch / "folder/file.txt").exists());
}

TEST(ScriptPathFromCommandLine, IsTheQuotedTextAfterTheSwitch)
{
    // The path is the quoted text after the switch. Other switches before or after it are ignored,
    // a missing closing quote runs to the end of the line, and an unquoted path or nothing after
    // the switch gives an empty result.
    const std::vector<std::pair<juce::String, juce::String>> cases{
        {"--elevatedfilecopy \"/tmp/copy.sh\"", "/tmp/copy.sh"},
        {"app --verbose --elevatedfilecopy \"/tmp/my copy.sh\" --more \"x\"", "/tmp/my copy.sh"},
        {"--elevatedfilecopy \"/tmp/unterminated", "/tmp/unterminated"},
        {"--elevatedfilecopy /tmp/copy.sh", ""},
        {"--elevatedfilecopy", ""},
        {"", ""},
    };
    for (const auto& [line, path] : cases)
        EXPECT_EQ(tarvo::scriptPathFromCommandLine(line), path) << line;

    // Overlong forms, which the framework would copy into too small a buffer
    // when cutting the line, read as U+FFFD, one per byte.
    const char overlong[] = "--elevatedfilecopy \"/tmp/\xe0\x9c\x9c\xe0\x9c\x9cx.sh\" --more";
    // The length is passed in bytes, without the terminator, so fromUTF8 reads exactly the bytes
    // in the array.
    const auto line = juce::String::fromUTF8(overlong, static_cast<int>(sizeof overlong - 1));
    // Two three-byte overlong forms give six replacement characters, one per byte, and the x.sh
    // after them comes through intact.
    EXPECT_EQ(tarvo::scriptPathFromCommandLine(line),
              "/tmp/" + juce::String::repeatedString(juce::String::fromUTF8("\xef\xbf\xbd"), 6) + "x.sh");
}
} // namespace
