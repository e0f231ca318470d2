#pragma once

// A program started with its standard output and error on one pipe, read a
// line at a time: how the benchmarks talk to inotifywait.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvo::bench
{
class WatchedProcess
{
public:
    explicit WatchedProcess(std::vector<std::string> arguments)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        output = pipeFds[0];
    }

    ~WatchedProcess()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0)
            ::close(output);
    }

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }

    /** The next line, without its line feed; empty at the end or after the
        time-out. */
    std::string readLine(int timeoutMs = 10000)
    {
        for (;;)
        {
            const auto end = buffered.find('\n');
            if (end != std::string::npos)
            {
                auto line = buffered.substr(0, end);
                buffered.erase(0, end + 1);
                return line;
            }
            pollfd readable{output, POLLIN, 0};
            if (::poll(&readable, 1, timeoutMs) <= 0)
                return {};
            char chunk[4096];
            const auto got = ::read(output, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            buffered.append(chunk, static_cast<size_t>(got));
        }
    }

    /** Reads lines until one equals the text; false at the end or time-out. */
    bool waitForLine(const std::string& text, int timeoutMs = 60000)
    {
        for (;;)
        {
            const auto line = readLine(timeoutMs);
            if (line == text)
                return true;
            if (line.empty())
                return false;
        }
    }

    /** Resident memory in kilobytes (VmRSS of /proc/<pid>/status). */
    long residentKilobytes() const;

private:
    pid_t pid = -1;
    int output = -1;
    std::string buffered;
};

/** Resident memory of a process in kilobytes; "self" for this one. */
inline long residentKilobytes(const std::string& process)
{
    FILE* status = std::fopen(("/proc/" + process + "/status").c_str(), "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes;
}

inline long WatchedProcess::residentKilobytes() const
{
    return tarvo::bench::residentKilobytes(std::to_string(pid));
}
} // namespace tarvo::bench
