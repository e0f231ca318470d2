#include "util/files/ElevatedRunner.h"
#include "util/xml/LenientXml.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvo::elevated
{
namespace
{
constexpr const char* shell = "/bin/sh";

// pkexec's own exit codes: the user dismissed the prompt (126), or no
// authorisation could be had at all, no agent among the causes (127).
constexpr int pkexecDeclined = 126;
constexpr int pkexecNotAuthorised = 127;

/** Starts the program (a full path) with the arguments, without a shell,
    and waits for it; its exit code (128 and the signal's number when a
    signal ended it, as shells count), or nothing when it could not start. */
std::optional<int> runAndWait(const juce::StringArray& command)
{
    if (command.isEmpty())
        return std::nullopt;
    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

juce::String runningProgram()
{
    char path[4096];
    const auto length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<size_t>(length) < sizeof path)
        return LenientXml::decodeUtf8(path, static_cast<size_t>(length));
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
}

juce::String pkexecPath()
{
    for (const auto* candidate : {"/usr/bin/pkexec", "/bin/pkexec"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
} // namespace

juce::String scriptText(const ElevatedScript& script)
{
    return toPosixShell(script);
}

juce::File writeScriptFile(const juce::String& text)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto bytes = text.toStdString();
    // The script runs as the administrator from a folder that everybody can
    // write to: it is created here, never opened when someone else put it
    // there first (nor through a link), and only its owner can change it.
    for (int number = 1; number < 10000; ++number)
    {
        const auto file =
            folder.getChildFile("copy" + (number == 1 ? juce::String() : juce::String(number)) + ".sh");
        const int fd = ::open(file.getFullPathName().toRawUTF8(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        const bool written = writeAll(fd, bytes.data(), bytes.size());
        if (::close(fd) != 0 || !written)
        {
            ::unlink(file.getFullPathName().toRawUTF8());
            return {};
        }
        return file;
    }
    return {};
}

juce::StringArray scriptCommand(const juce::File& script, bool launchSelf)
{
    if (launchSelf)
        return {runningProgram(), elevatedFileCopySwitch, "\"" + script.getFullPathName() + "\""};
    return {shell, script.getFullPathName()};
}

int runWithRaisedRights(const juce::StringArray& command)
{
    const auto pkexec = pkexecPath();
    if (pkexec.isEmpty())
        return 3;
    auto raised = command;
    raised.insert(0, pkexec);
    const auto exitCode = runAndWait(raised);
    if (!exitCode || *exitCode == pkexecNotAuthorised)
        return 3;
    if (*exitCode == pkexecDeclined)
        return 2;
    return *exitCode == 0 ? 0 : 1;
}

int runScript(const juce::File& script)
{
    return runAndWait({shell, script.getFullPathName()}).value_or(1);
}
} // namespace tarvo::elevated
