// The Linux half of ElevatedFileCopy: a POSIX shell script run by /bin/sh,
// raised through pkexec. The script is never a file that the user's programs
// can change: sh reads a script while it runs it, long after the user has
// answered pkexec's prompt.

#include "util/files/ElevatedRunner.h"
#include "util/xml/LenientXml.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/mman.h>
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

/** The script in a file of memory that only this process holds. The raised
    shell, which pkexec gives none of our descriptors, opens it through
    /proc by our process's number; it lives until this object goes. */
class SealedScript final : public HeldScript
{
public:
    explicit SealedScript(int descriptor)
        : fd(descriptor)
        , file("/proc/" + juce::String(static_cast<int>(::getpid())) + "/fd/" + juce::String(descriptor))
    {
    }

    ~SealedScript() override { ::close(fd); }

    juce::File getFile() const override { return file; }

private:
    const int fd;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE(SealedScript)
};

/** Whether the file reads exactly as the bytes. */
bool holds(const juce::File& file, const std::string& bytes)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string content(bytes.size() + 1, '\0');
    size_t got = 0;
    while (got < content.size())
    {
        const auto n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    content.resize(got);
    return content == bytes;
}
} // namespace

std::unique_ptr<HeldScript> holdScript(const ElevatedScript& script)
{
    const auto bytes = toPosixShell(script).toStdString();
    const int fd = ::memfd_create("copy.sh", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    auto held = std::make_unique<SealedScript>(fd);
    // Sealed once written: from then on nobody can change its bytes, not
    // even through the path under /proc. Read back through that path, the
    // one the raised shell opens, in case a writer got in before the seal.
    constexpr int seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fcntl(fd, F_ADD_SEALS, seals) != 0 ||
        !holds(held->getFile(), bytes))
        return nullptr;
    return held;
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
