// The POSIX half: the handler only writes a byte into a pipe, which is all a
// signal handler may safely do; the message loop watches the pipe's other end.

#include "QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <juce_events/juce_events.h>
#include <unistd.h>

namespace cambrel
{
namespace
{
// The signals that are taken over. previous keeps one saved action for each entry, in this order.
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 when no instance lives. Lock-free atomic.
std::atomic<int> wakeUpFd{-1};

// Reads an atomic and calls write, and does nothing else. errno is put back so the interrupted
// code finds its own value. On a full pipe the non-blocking write fails and the byte is lost,
// which does no harm because the bytes already waiting wake the loop.
extern "C" void onQuitSignal(int)
{
    const auto savedErrno = errno;
    const auto fd = wakeUpFd.load();
    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

// installed is true only when this instance took over the signals. The pipe's two ends are closed
// however far the constructor got.
struct QuitSignals::Platform
{
    int readFd = -1;
    int writeFd = -1;
    struct sigaction previous[std::size(handledSignals)]{};
    bool installed = false;
};

QuitSignals::QuitSignals(std::function<void()> onQuitRequested)
    : platform(std::make_unique<Platform>())
{
    int fds[2];
    // O_NONBLOCK lets the handler never block and lets the read loop below end once the pipe is
    // empty. O_CLOEXEC keeps both ends out of programs that are started from here.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    platform->readFd = fds[0];
    platform->writeFd = fds[1];

    int expected = -1;
    // Only the first instance claims the handler's descriptor. A second one keeps its own pipe,
    // closes it on destruction and stays inactive.
    if (!wakeUpFd.compare_exchange_strong(expected, platform->writeFd))
        return; // another instance has them

    juce::LinuxEventLoop::registerFdCallback(platform->readFd,
                                             [callback = std::move(onQuitRequested)](int fd)
                                             {
                                                 char buffer[64];
                                                 bool requested = false;
                                                 // Drains every waiting byte, so signals that come
                                                 // close together lead to one call for each wake-up.
                                                 while (read(fd, buffer, sizeof buffer) > 0)
                                                     requested = true;
                                                 if (requested && callback)
                                                     callback();
                                             });

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &action, &platform->previous[i]);
    platform->installed = true;
}

QuitSignals::~QuitSignals()
{
    if (platform->installed)
    {
        // The old handlers come back first, so no new signal writes to the pipe before its
        // descriptor is cleared and closed.
        for (size_t i = 0; i < std::size(handledSignals); ++i)
            sigaction(handledSignals[i], &platform->previous[i], nullptr);
        juce::LinuxEventLoop::unregisterFdCallback(platform->readFd);
        wakeUpFd.store(-1);
    }
    if (platform->readFd >= 0)
        close(platform->readFd);
    if (platform->writeFd >= 0)
        close(platform->writeFd);
}

bool QuitSignals::isActive() const noexcept
{
    return platform->installed;
}
} // namespace cambrel
