#include "editor/BrowserLauncher.h"

#include "util/net/WebAddress.h"

#ifdef _WIN32
#include "editor/BrowserStart.h"
#else
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarvo
{
namespace
{
#ifndef _WIN32
/** Starts xdg-open with the address as its only argument and does not wait
    for the browser: an intermediate child exits at once, so the browser is
    adopted by init and never left as a zombie of the host. */
bool launchWithXdgOpen(const juce::String& address)
{
    // Everything the child needs is prepared before fork.
    const std::string program = "xdg-open";
    const std::string argument = address.toStdString();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (fork() == 0)
        {
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

BrowserLaunchFunction& launchFunction()
{
    static BrowserLaunchFunction function; // message thread only
    return function;
}
} // namespace

bool openInBrowser(const juce::String& text)
{
    const auto address = webAddressFrom(text);
    if (address.isEmpty())
        return false;
    if (auto& function = launchFunction())
        return function(address);
#ifdef _WIN32
    return startDefaultBrowser(address);
#else
    return launchWithXdgOpen(address);
#endif
}

void setBrowserLaunchFunction(BrowserLaunchFunction launcher)
{
    launchFunction() = std::move(launcher);
}
} // namespace tarvo
