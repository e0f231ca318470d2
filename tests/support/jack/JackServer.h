#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace cambrel::test
{
/** A private JACK server for one test: Debian's jackd with the dummy back
    end at 48 kHz, under a name of its own, so that no other JACK server of
    the machine is touched. It is stopped by its pid when the object goes, and
    dies with the test program if that ends first; it never runs in realtime
    mode. */
class JackServer
{
public:
    static constexpr int sampleRate = 48000;

    explicit JackServer(int periodFrames = 256);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    /** True once a client could connect. */
    bool isRunning() const noexcept { return ready; }
    /** Why it is not running, with what jackd said; empty when it runs. */
    const std::string& error() const noexcept { return failure; }
    const std::string& name() const noexcept { return serverName; }

    /** Ends the server (SIGTERM, then SIGKILL if it lingers) and waits for it. */
    void stop();

    /** What a program needs in its environment to find this server and no other, and to start none. */
    std::vector<std::string> clientEnvironment() const;

private:
    std::string serverName;
    std::string logPath;
    pid_t pid = -1;
    bool ready = false;
    std::string failure;
};

/** The environment of a program that must find no JACK server at all. */
std::vector<std::string> noJackServerEnvironment();
} // namespace cambrel::test
