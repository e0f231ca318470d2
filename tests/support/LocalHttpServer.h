#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test
{
/** What the server does for one path. */
struct ScriptedAnswer
{
    int status = 200;
    std::string body;
    int delayMs = 0;          // wait this long before answering
    bool neverAnswer = false; // read the request, then stay silent until the server stops
    std::string location;     // sent as a Location header, for redirects
};

/** A small HTTP/1.1 server for the network tests, on 127.0.0.1 only, at a
    port the system picks. It answers each path as scripted (404 otherwise),
    records every request target it reads, and stops by itself after two
    minutes or 64 connections, so a failing test cannot leave it running. */
class LocalHttpServer
{
public:
    LocalHttpServer();
    ~LocalHttpServer();

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return boundPort; }
    /** "http://127.0.0.1:<port>" */
    std::string baseAddress() const;

    void setAnswer(const std::string& path, ScriptedAnswer answer);

    /** The targets (path and query) of the requests read so far, in order. */
    std::vector<std::string> requests() const;
    std::size_t requestCount() const;

    /** Closes the listening socket and ends every connection; idempotent. */
    void stop();

private:
    void acceptLoop();
    void serve(int connection);
    bool readRequestHead(int connection, std::string& head);
    bool waitUnlessStopping(int milliseconds);

    int listener = -1;
    int boundPort = 0;

    mutable std::mutex mutex; // guards answers, seen, stopping and connectionThreads
    std::condition_variable stopSignal;
    std::map<std::string, ScriptedAnswer> answers;
    std::vector<std::string> seen;
    bool stopping = false;
    std::vector<std::thread> connectionThreads;
    std::thread acceptThread;
};
} // namespace tarvo::test
