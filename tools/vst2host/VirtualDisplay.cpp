#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvo::vst2host
{
namespace
{
constexpr auto startTimeOut = std::chrono::seconds(10);
constexpr int firstDisplayNumber = 64;
constexpr int displayNumberSpread = 512;
constexpr int displayNumberAttempts = 64;

/** Xvfb's full path, looked up before forking so the child only has to exec. */
std::string findServer()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/Xvfb";
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool canConnect(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}
} // namespace

VirtualDisplay::VirtualDisplay()
{
    serverPath = findServer();
    if (serverPath.empty())
    {
        failure = "Xvfb is not installed";
        return;
    }
    if (!start())
        return;

    if (const char* current = std::getenv("DISPLAY"); current != nullptr)
    {
        previousDisplay = current;
        hadPreviousDisplay = true;
    }
    setenv("DISPLAY", displayName.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (serverPid <= 0)
        return;
    if (hadPreviousDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    stop();
}

bool VirtualDisplay::start()
{
    // Numbers from firstDisplayNumber on, starting at one of this process's own, until a server takes one:
    // servers started side by side by parallel tests take the next free number. The low numbers are left
    // alone: a program without DISPLAY (JUCE, Xlib) connects to ":0", and must not find a test's server there
    // that goes away under it.
    const int first = firstDisplayNumber + static_cast<int>(getpid() % displayNumberSpread);
    for (int attempt = 0; attempt < displayNumberAttempts; ++attempt)
    {
        const auto outcome = startOn(first + attempt);
        if (outcome == Outcome::started)
            return true;
        if (outcome == Outcome::failed)
            break;
    }
    if (failure.empty())
        failure = "Xvfb did not start";
    return false;
}

VirtualDisplay::Outcome VirtualDisplay::startOn(int number)
{
    // Xvfb writes the number into this pipe once it accepts connections, and ends without writing it when
    // another server has the number.
    int numberPipe[2];
    if (pipe(numberPipe) != 0)
    {
        failure = "cannot start Xvfb";
        return Outcome::failed;
    }
    const std::string writeEnd = std::to_string(numberPipe[1]);
    const std::string requested = ":" + std::to_string(number);

    const pid_t child = fork();
    if (child < 0)
    {
        close(numberPipe[0]);
        close(numberPipe[1]);
        failure = "cannot start Xvfb";
        return Outcome::failed;
    }
    if (child == 0)
    {
        close(numberPipe[0]);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // Local only, and no reset when the last client goes.
        execl(serverPath.c_str(), "Xvfb", requested.c_str(), "-displayfd", writeEnd.c_str(), "-screen", "0",
              "1280x1024x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    serverPid = child;

    std::string written;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + startTimeOut;
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd waiting{numberPipe[0], POLLIN, 0};
        if (poll(&waiting, 1, 50) > 0)
        {
            char c = 0;
            if (read(numberPipe[0], &c, 1) != 1)
            {
                ended = written.empty(); // the server ended without a number
                break;
            }
            if (c == '\n')
                break;
            written.push_back(c);
        }
    }
    close(numberPipe[0]);

    if (!written.empty() && canConnect(":" + written))
    {
        displayName = ":" + written;
        return Outcome::started;
    }
    stop();
    // A server that ended at once found the number taken; one that hung or ended otherwise will not do better
    // on another number.
    return ended ? Outcome::numberTaken : Outcome::failed;
}

void VirtualDisplay::stop()
{
    kill(serverPid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(serverPid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(serverPid, SIGKILL);
            waitpid(serverPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    serverPid = -1;
}
} // namespace tarvo::vst2host
