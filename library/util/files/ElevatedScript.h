#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace tarvo
{
/** What is left for the script that runs with raised rights, as full paths
    in the order they are carried out: deletions, folders to create, copies. */
struct ElevatedScript
{
    struct Deletion
    {
        juce::String path;
        bool isFolder = false; // a folder goes with its contents
    };

    std::vector<Deletion> deletions;
    juce::StringArray foldersToCreate;
    std::vector<std::pair<juce::String, juce::String>> copies; // source, destination
};

/** The script as a Windows batch file: del / rmdir lines, "if not exist"
    mkdir lines, an empty line, then each copy followed by its errorlevel
    test, and the closing exit lines; every line ends in CR LF. Paths are in
    double quotes (which no Windows path can hold) with every "%" doubled, so
    the interpreter takes them literally.

    The interpreter reads a batch file in the console's code page, the
    system's OEM code page unless changed. A script to be written as UTF-8
    (its paths have characters that code page lacks) is made with utf8: it
    begins by switching the console to UTF-8 ("chcp 65001") and ends at once
    with exit code 1, before anything else, when a character written there
    does not read back as one (an interpreter that does not read the rest
    as UTF-8). */
juce::String toWindowsBatch(const ElevatedScript& script, bool utf8 = false);

/** The same script for a POSIX shell, in the same order and with the same
    meaning: rm lines, mkdir -p lines, an empty line, then each copy, the
    first failing one ending the script with exit code 1; exit code 0 after
    the last. Every path is in single quotes, so no character of it can end
    the quoting or be expanded. */
juce::String toPosixShell(const ElevatedScript& script);

/** A text as one word for a POSIX shell: in single quotes, each single quote
    inside written as '\''. */
juce::String quoteForPosixShell(const juce::String& text);
} // namespace tarvo

namespace tarvo
{
/** The switch that makes a program run a script with raised rights. */
inline constexpr const char* elevatedFileCopySwitch = "--elevatedfilecopy";

/** The script's path in a command line with the switch: the text after the
    first occurrence of the switch, a blank and a double quote, up to the
    next double quote (or the end of the line). Empty when the switch is not
    followed that way. Bytes of the line that are not UTF-8 read as U+FFFD. */
juce::String scriptPathFromCommandLine(const juce::String& commandLine);
} // namespace tarvo
