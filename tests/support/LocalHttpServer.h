#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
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

    std::vector<std::string> headers; // further header lines, "Name: value"
    std::string contentType = "text/xml; charset=utf-8";
    bool chunked = false; // no length: the body goes in chunks
    std::int64_t announcedLength =
        -1; // Content-Length to send instead of the body's own (a longer one ends early)
    std::uint64_t generatedBytes = 0; // when set, the body is this many bytes of generatedByte()
    std::size_t pieceBytes = 0;       // send the body in pieces of this size ...
    int pieceDelayMs = 0;             // ... with this pause before each piece after the first
    bool closeDelimited = false;      // neither a length nor chunks: the body ends with the connection
    std::int64_t dropAfterBytes =
        -1;                    // end the connection after this many bytes of the body (no last chunk) ...
    bool dropWithReset = true; // ... with a reset, as a dropped connection does, else with an orderly close
};

/** A request as the server read it. */
struct ReceivedRequest
{
    std::string method;
    std::string target;                   // path and query
    std::vector<std::string> headerLines; // as sent, without the request line
    std::string body;
};

/** The byte at a position of a generated body. */
inline char generatedByte(std::uint64_t position)
{
    return static_cast<char>((position % 256) * 7 + 3);
}

/** The first bytes of every generated body. */
std::string generatedBody(std::size_t size);

/** The small HTTP/1.1 server of the network tests and benchmarks, on
    127.0.0.1 only, at a port the system picks. It answers each path as
    scripted (404 otherwise), records every request it reads, and closes each
    connection after one answer. It stops by itself after its lifetime (two
    minutes unless told otherwise) and refuses connections beyond 256 at once,
    so a failing test cannot leave it running or growing. */
class LocalHttpServer
{
public:
    explicit LocalHttpServer(int lifetimeSeconds = 120);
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
    /** The requests read so far, in order, with their headers and bodies. */
    std::vector<ReceivedRequest> receivedRequests() const;

    /** Connections open right now. */
    int openConnections() const;

    /** Closes the listening socket and ends every connection; idempotent. */
    void stop();

private:
    struct Connection
    {
        std::thread thread;
        std::shared_ptr<bool> done; // guarded by mutex
    };

    void acceptLoop();
    void serve(int connection, const std::shared_ptr<bool>& done);
    bool readRequest(int connection, ReceivedRequest& request);
    /** False when the connection was dropped (reset), so it is not shut down. */
    bool answer(int connection, const ScriptedAnswer& answer);
    bool sendAll(int connection, const char* data, std::size_t size);
    bool waitUnlessStopping(int milliseconds);
    bool isStopping() const;
    void joinFinishedConnections();

    const int lifetimeSeconds;
    int listener = -1;
    int boundPort = 0;

    mutable std::mutex mutex; // guards answers, received, stopping and connections
    std::condition_variable stopSignal;
    std::map<std::string, ScriptedAnswer> answers;
    std::vector<ReceivedRequest> received;
    bool stopping = false;
    std::vector<Connection> connections;
    std::thread acceptThread;
};
} // namespace tarvo::test
