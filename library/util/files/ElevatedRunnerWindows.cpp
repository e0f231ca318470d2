// The Windows half of ElevatedFileCopy: a batch file run by the command
// interpreter, raised through the shell's "runas" verb (the system's
// elevation prompt).

#include "util/files/ElevatedRunner.h"

#include <optional>
#include <vector>
#include <windows.h>

namespace tarvo::elevated
{
namespace
{
constexpr DWORD cancelledByUser = ERROR_CANCELLED; // 1223

/** The interpreter by its full path: a bare "cmd.exe" would be searched for,
    the program's own folder and the current one first. */
juce::String commandInterpreter()
{
    wchar_t folder[MAX_PATH] = {};
    const auto length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "cmd.exe";
    return juce::String(folder) + "\\cmd.exe";
}

juce::String runningProgram()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;)
    {
        const auto length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
        if (length < path.size())
            return juce::String(path.data(), static_cast<size_t>(length));
        path.resize(path.size() * 2);
    }
}

/** The parameters after the program, as one command line. */
juce::String parametersOf(const juce::StringArray& command)
{
    juce::StringArray parameters(command);
    parameters.remove(0);
    return parameters.joinIntoString(" ");
}

/** Waits for the process and closes it; its exit code, or nothing. */
std::optional<DWORD> waitForExitCode(HANDLE process)
{
    DWORD exitCode = 1;
    const bool ok =
        ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &exitCode);
    ::CloseHandle(process);
    if (!ok)
        return std::nullopt;
    return exitCode;
}
} // namespace

juce::String scriptText(const ElevatedScript& script)
{
    return toWindowsBatch(script);
}

juce::File writeScriptFile(const juce::String& text)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // The batch file is plain 8-bit text for the interpreter; paths outside
    // the system's code page would not survive it anyway.
    const auto bytes = text.toStdString();
    // Created here and by this call alone (never a file or link that someone
    // put there first), in the user's own temporary folder.
    for (int number = 1; number < 10000; ++number)
    {
        const auto file =
            folder.getChildFile("copy" + (number == 1 ? juce::String() : juce::String(number)) + ".bat");
        const auto handle = ::CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (handle == INVALID_HANDLE_VALUE)
            return {};
        DWORD written = 0;
        const bool ok =
            ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
        if (!::CloseHandle(handle) || !ok)
        {
            file.deleteFile();
            return {};
        }
        return file;
    }
    return {};
}

juce::StringArray scriptCommand(const juce::File& script, bool launchSelf)
{
    const auto quotedScript = "\"" + script.getFullPathName() + "\"";
    if (launchSelf)
        return {runningProgram(), elevatedFileCopySwitch, quotedScript};
    return {commandInterpreter(), "/c", quotedScript};
}

int runWithRaisedRights(const juce::StringArray& command)
{
    if (command.isEmpty())
        return 3;
    const auto program = command[0];
    const auto parameters = parametersOf(command);

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No message box of the shell's own when the program cannot start: the
    // caller gets the result and tells the user in its own words.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = program.toWideCharPointer();
    info.lpParameters = parameters.toWideCharPointer();
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info))
        return ::GetLastError() == cancelledByUser ? 2 : 3;
    // Started, but through something that gives no process (a document's
    // program already running): nothing to wait for, and no result.
    if (info.hProcess == nullptr)
        return 3;
    const auto exitCode = waitForExitCode(info.hProcess);
    if (!exitCode)
        return 3;
    return *exitCode == 0 ? 0 : 1;
}

int runScript(const juce::File& script)
{
    // The raised instance already has the rights: the interpreter starts
    // directly, without a second prompt.
    auto commandLine = "\"" + commandInterpreter() + "\" /c \"" + script.getFullPathName() + "\"";
    std::vector<wchar_t> writable(static_cast<size_t>(commandLine.length()) + 1);
    commandLine.copyToUTF16(reinterpret_cast<juce::CharPointer_UTF16::CharType*>(writable.data()),
                            static_cast<int>(writable.size() * sizeof(wchar_t)));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process))
        return 1;
    ::CloseHandle(process.hThread);
    return static_cast<int>(waitForExitCode(process.hProcess).value_or(1));
}
} // namespace tarvo::elevated
