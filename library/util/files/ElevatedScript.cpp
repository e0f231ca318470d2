#include "util/files/ElevatedScript.h"

#include "util/xml/LenientXml.h"

namespace tarvo
{
namespace
{
juce::String quoteForBatch(const juce::String& path)
{
    return "\"" + path.replace("%", "%%") + "\"";
}
} // namespace

juce::String toWindowsBatch(const ElevatedScript& script, bool utf8)
{
    juce::StringArray lines;
    if (utf8)
    {
        // U+4E16 is three bytes in UTF-8: read in any other code page it is
        // more than one character, and "~1" leaves something of it.
        lines.add("chcp 65001 >nul");
        lines.add(juce::String::fromUTF8("set \"utf8check=\xe4\xb8\x96\""));
        lines.add("if not \"%utf8check:~1%\"==\"\" exit /b 1");
    }
    for (const auto& deletion : script.deletions)
        lines.add((deletion.isFolder ? "rmdir /s /q " : "del /f ") + quoteForBatch(deletion.path));
    for (const auto& folder : script.foldersToCreate)
        lines.add("if not exist " + quoteForBatch(folder) + " mkdir " + quoteForBatch(folder));
    lines.add({});
    for (const auto& [source, destination] : script.copies)
    {
        lines.add("copy " + quoteForBatch(source) + " " + quoteForBatch(destination));
        lines.add("if %errorlevel% neq 0 goto :error");
    }
    lines.add("exit /b 0");
    lines.add(":error");
    lines.add("exit /b 1");
    return lines.joinIntoString("\r\n") + "\r\n";
}

juce::String quoteForPosixShell(const juce::String& text)
{
    return "'" + text.replace("'", "'\\''") + "'";
}

juce::String toPosixShell(const ElevatedScript& script)
{
    juce::StringArray lines;
    // It runs as the administrator: only the system's own programs.
    lines.add("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    lines.add("export PATH");
    for (const auto& deletion : script.deletions)
        lines.add((deletion.isFolder ? "rm -rf -- " : "rm -f -- ") + quoteForPosixShell(deletion.path));
    for (const auto& folder : script.foldersToCreate)
        lines.add("mkdir -p -- " + quoteForPosixShell(folder));
    lines.add({});
    // -T: a destination that is a folder fails the copy instead of receiving it.
    for (const auto& [source, destination] : script.copies)
        lines.add("cp -T -- " + quoteForPosixShell(source) + " " + quoteForPosixShell(destination) +
                  " || exit 1");
    lines.add("exit 0");
    return lines.joinIntoString("\n") + "\n";
}
} // namespace tarvo

namespace tarvo
{
juce::String scriptPathFromCommandLine(const juce::String& rawCommandLine)
{
    // The line's bytes come from outside: the framework keeps overlong UTF-8
    // forms as they are, and then overruns its own buffers when it cuts such
    // text (found by fuzzing). Cut only canonical text.
    const auto commandLine =
        LenientXml::decodeUtf8(rawCommandLine.toRawUTF8(), rawCommandLine.getNumBytesAsUTF8());
    const juce::String opening = juce::String(elevatedFileCopySwitch) + " \"";
    const int start = commandLine.indexOf(opening);
    if (start < 0)
        return {};
    return commandLine.substring(start + opening.length()).upToFirstOccurrenceOf("\"", false, false);
}
} // namespace tarvo
