// The Windows half of ElevatedFileCopy: a batch file run by the command
// interpreter, raised through the shell's "runas" verb (the system's
// elevation prompt). The interpreter reads the file line by line while it
// runs, long after the prompt was answered: the file is held so that nobody
// can change it until the run has ended.

#include "util/files/ElevatedRunner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

/** The text in a code page, when every character of it is there. */
std::optional<std::string> inCodePage(const juce::String& text, UINT codePage)
{
    const std::wstring wide(text.toWideCharPointer());
    if (wide.empty())
        return std::string();
    const int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size =
        ::WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (::WideCharToMultiByte(codePage, flags, wide.data(), length, bytes.data(), size, nullptr,
                              utf8 ? nullptr : &lossy) != size ||
        lossy)
        return std::nullopt;
    // And back: no character may have become another.
    std::wstring back(wide.size() + 1, L'\0');
    const int backLength =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, back.data(), length + 1);
    if (backLength != length || back.compare(0, wide.size(), wide) != 0)
        return std::nullopt;
    return bytes;
}

/** The batch file's bytes: in the OEM code page, in which the interpreter
    reads it, when that holds every path; else UTF-8 with the switch to it
    first (which fails cleanly where the interpreter cannot follow it). */
std::string batchBytes(const ElevatedScript& script)
{
    if (const auto oem = inCodePage(toWindowsBatch(script), ::GetOEMCP()))
        return *oem;
    return toWindowsBatch(script, true).toStdString();
}

/** Whether the file's content, read from its start, is exactly the bytes. */
bool holds(HANDLE file, const std::string& bytes)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) != bytes.size())
        return false;
    std::string content(bytes.size(), '\0');
    DWORD got = 0;
    return bytes.empty() ||
           (::ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr) &&
            got == bytes.size() && content == bytes);
}

/** The batch file, open for reading with read sharing alone until the
    object goes; then closed and deleted. */
class HeldBatchFile final : public HeldScript
{
public:
    HeldBatchFile(juce::File batchFile, HANDLE readHandle)
        : file(std::move(batchFile))
        , handle(readHandle)
    {
    }

    ~HeldBatchFile() override
    {
        ::CloseHandle(handle);
        ::DeleteFileW(file.getFullPathName().toWideCharPointer());
    }

    juce::File getFile() const override { return file; }

private:
    const juce::File file;
    const HANDLE handle;

    JUCE_DECLARE_NON_COPYABLE(HeldBatchFile)
};
} // namespace

std::unique_ptr<HeldScript> holdScript(const ElevatedScript& script)
{
    const auto bytes = batchBytes(script);
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // Created here and by this call alone (never a file or link that someone
    // put there first), in the user's own temporary folder.
    for (int number = 1; number < 10000; ++number)
    {
        const auto file =
            folder.getChildFile("copy" + (number == 1 ? juce::String() : juce::String(number)) + ".bat");
        const auto path = file.getFullPathName();
        const auto writer = ::CreateFileW(path.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writer == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (writer == INVALID_HANDLE_VALUE)
            return nullptr;
        DWORD written = 0;
        const bool ok =
            ::WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
        if (!::CloseHandle(writer) || !ok)
        {
            ::DeleteFileW(path.toWideCharPointer());
            return nullptr;
        }
        // Opened again for reading, with others allowed to read it and
        // nothing else: while this handle is open, nobody can write, replace,
        // rename or delete the file. The interpreter reopens it by its path
        // line by line. A writer that got in before this opening keeps it
        // from succeeding, or has changed what is read back here.
        const auto reader = ::CreateFileW(path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (reader == INVALID_HANDLE_VALUE)
        {
            ::DeleteFileW(path.toWideCharPointer());
            return nullptr;
        }
        auto held = std::make_unique<HeldBatchFile>(file, reader);
        if (!holds(reader, bytes))
            return nullptr;
        return held;
    }
    return nullptr;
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
