/*
 * Starts a private jackd as a child process and waits until a probe client can reach it by its
 * name. uniqueName builds names from the pid and a counter, so parallel test programs and
 * successive servers in one program never share one. jackd's output goes to a log in the temporary
 * home, and that log is copied into the error text when the start fails. stop, which the
 * destructor also calls, signals the child by its pid and reaps it.
 */
#include "support/jack/JackServer.h"

#include "support/TestEnvironment.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <jack/jack.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cambrel::test
{
namespace
{
std::string uniqueName(const char* prefix)
{
    static int count = 0;
    return std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool clientConnects(const std::string& server)
{
    jack_status_t status{};
    // JackNoStartServer: the probe only tests whether this server is up and must never start one
    // of its own.
    auto* client = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                    &status, server.c_str());
    if (client == nullptr)
        return false;
    jack_client_close(client);
    return true;
}
} // namespace

JackServer::JackServer(int periodFrames)
    : serverName(uniqueName("cambrel-test"))
    , logPath((tarvo::test::temporaryHome() / (serverName + ".log")).string())
{
    // Silences libjack, which would otherwise print a message for every probe that fails while
    // jackd is still starting.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});

    const auto rate = std::to_string(sampleRate);
    const auto period = std::to_string(periodFrames);
    // --no-realtime: a test machine grants no realtime priority, and needs none. Clients on a loaded machine
    // may answer late: they get seconds, not JACK's default half second.
    std::vector<std::string> arguments{"jackd", "--no-realtime", "-t", "5000", "-n", serverName,
                                       "-d",    "dummy",         "-r", rate,   "-p", period};
    // These pointers point into the strings of arguments, which stay alive until execvp; they are
    // built before fork so that the child does no allocation.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const auto parent = getpid();
    pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls until exec: the server dies with the test program.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal only holds from the prctl call on. If the parent died before that, the
        // child has been reparented and getppid differs, so the child exits instead of running on
        // with no parent.
        if (getppid() != parent)
            _exit(127);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0)
        {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        execvp("jackd", argv.data());
        _exit(127);
    }
    if (pid < 0)
    {
        failure = "could not start jackd";
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // Reaping the child here means jackd exited at once; pid is reset so that stop never
        // signals a pid that has already been reaped.
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            failure = "jackd ended at once (is the jackd2 package installed?): " + contentsOf(logPath);
            return;
        }
        if (clientConnects(serverName))
        {
            ready = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure = "jackd did not answer: " + contentsOf(logPath);
    // After 30 s without an answer the server may still be running, so it is ended here.
    stop();
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::stop()
{
    ready = false;
    // Also keeps kill away from 0 or -1, which would signal the whole process group or every
    // process.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // 200 checks at 50 ms give jackd 10 s after SIGTERM before it is killed.
    for (int i = 0; i < 200; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    // The blocking wait reaps the killed child so that no zombie stays.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::vector<std::string> JackServer::clientEnvironment() const
{
    return {"JACK_DEFAULT_SERVER=" + serverName, "JACK_NO_START_SERVER=1"};
}

std::vector<std::string> noJackServerEnvironment()
{
    // A fresh name that no server runs under, so a client finds nothing, and it starts nothing
    // either.
    return {"JACK_DEFAULT_SERVER=" + uniqueName("cambrel-no-server"), "JACK_NO_START_SERVER=1"};
}
} // namespace cambrel::test
