/*
 * Serves scripted HTTP/1.1 answers to tests on a loopback port the system picks. The constructor
 * binds and starts one accept thread, which polls in 20 ms steps, joins finished connection
 * threads and starts one thread per accepted socket, up to 256 at once. Each connection thread
 * reads one request within five seconds and records it. It then looks up the answer by path
 * without its query and writes it, possibly chunked, paced, cut short or reset, and closes the
 * socket. One mutex guards the answers, the recorded requests, the connection list and the stop
 * flag. stop() sets the flag, wakes waiting pauses and joins every thread before it closes the
 * listener.
 */
#include "support/LocalHttpServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarvo::test
{
namespace
{
// The few socket calls that differ between POSIX and Winsock. Socket
// handles are kept as int: Winsock's are small numbers too.
#ifdef _WIN32
using socklen_t = int;
// Winsock's send raises no signal when the peer has gone, so no flag is needed here.
constexpr int noSignal = 0;
constexpr int shutBoth = SD_BOTH;

int openSocket()
{
    // The function-local static runs WSAStartup once, on the first socket; if it failed, every
    // later call returns -1 too.
    static const bool started = []
    {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return -1;
    const auto s = ::socket(AF_INET, SOCK_STREAM, 0);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

int acceptConnection(int listener)
{
    const auto s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return -1;
    // Accepted sockets are non-blocking so reads and sends can wait in short polls and still
    // notice stop().
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    return static_cast<int>(s);
}

bool wouldBlock()
{
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

void closeSocket(int s)
{
    ::closesocket(static_cast<SOCKET>(s));
}

/** Waits until the socket is ready for the events; true when it is. */
bool waitFor(int s, short events, int timeoutMs)
{
    WSAPOLLFD waiting{static_cast<SOCKET>(s), events, 0};
    return ::WSAPoll(&waiting, 1, timeoutMs) > 0;
}
#else
// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, which
// would end the whole test program.
constexpr int noSignal = MSG_NOSIGNAL;
constexpr int shutBoth = SHUT_RDWR;

int openSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int acceptConnection(int listener)
{
    // Close-on-exec and non-blocking are set in the same call that creates the socket, so a
    // program started meanwhile never inherits it.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

bool wouldBlock()
{
    // EAGAIN and EWOULDBLOCK may be different values, so both are checked.
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

void closeSocket(int s)
{
    ::close(s);
}

/** Waits until the socket is ready for the events; true when it is. */
bool waitFor(int s, short events, int timeoutMs)
{
    pollfd waiting{s, events, 0};
    // A hang-up or error also counts as ready, so the recv or send that follows reports it; a
    // time-out or poll failure returns false and callers poll again.
    return ::poll(&waiting, 1, timeoutMs) > 0;
}
#endif

// Limits on a misbehaving client or test: connections held at once, request head size, the
// Content-Length honoured and the time allowed to read one request.
constexpr std::size_t maximumOpenConnections = 256;
constexpr std::size_t maximumHeadBytes = 16 * 1024;
constexpr std::size_t maximumBodyBytes = 16 * 1024 * 1024;
constexpr int requestTimeoutMs = 5000;
// Generated bodies are sent from one block of at most this size, which is also the default piece
// size.
constexpr std::size_t generatedBlockBytes = 1024 * 1024;

// Unlisted statuses still get a reason phrase, so the status line keeps its three parts.
std::string reasonFor(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Chunk sizes go out in lowercase hexadecimal without a prefix, e.g. 4096 gives "1000".
std::string hex(std::size_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%zx", value);
    return text;
}
} // namespace

// Byte i is generatedByte(i), a pattern that repeats every 256 bytes: positions 0 and 1 give 3 and
// 10, and position 256 gives 3 again.
std::string generatedBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = generatedByte(i);
    return body;
}

LocalHttpServer::LocalHttpServer(int lifetime)
    : lifetimeSeconds(lifetime)
{
    listener = openSocket();
    if (listener < 0)
        throw std::runtime_error("no socket");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads the chosen port back into the same
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);

    // The calls run in order and stop at the first failure, and the socket is closed before the
    // throw, so a failed constructor leaves no socket or thread behind.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        closeSocket(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }

    boundPort = ntohs(address.sin_port);
    // The thread starts last, so acceptLoop finds the listener and port already set.
    acceptThread = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

std::string LocalHttpServer::baseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(boundPort);
}

void LocalHttpServer::setAnswer(const std::string& path, ScriptedAnswer answerToGive)
{
    const std::lock_guard<std::mutex> lock(mutex);
    answers[path] = std::move(answerToGive);
}

std::vector<std::string> LocalHttpServer::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> targets;
    for (const auto& request : received)
        targets.push_back(request.target);
    return targets;
}

std::size_t LocalHttpServer::requestCount() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return received.size();
}

std::vector<ReceivedRequest> LocalHttpServer::receivedRequests() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

int LocalHttpServer::openConnections() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    // Only connections whose thread has not yet set done are counted, so finished ones still
    // waiting to be joined are not.
    return static_cast<int>(
        std::count_if(connections.begin(), connections.end(), [](const Connection& c) { return !*c.done; }));
}

void LocalHttpServer::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The flag is set under the lock so a thread about to wait in waitUnlessStopping cannot
        // miss the notification.
        stopping = true;
    }
    // Wakes pauses and silent waits at once; the polling loops see the flag within about 20 ms.
    stopSignal.notify_all();

    if (acceptThread.joinable())
        acceptThread.join();

    // The accept thread has ended, so nobody adds connections any more.
    for (auto& connection : connections)
        if (connection.thread.joinable())
            connection.thread.join();

    // The listener is closed only after every thread is joined, because the accept loop polls it
    // until it ends.
    if (listener >= 0)
    {
        closeSocket(listener);
        listener = -1;
    }
}

bool LocalHttpServer::isStopping() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

bool LocalHttpServer::waitUnlessStopping(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    // True when the whole time passed, false as soon as stop() has been called, since wait_for
    // returns the predicate's value.
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping; });
}

void LocalHttpServer::joinFinishedConnections()
{
    // Finished threads are moved out under the lock and joined after it is released, so recording
    // requests and the other locked calls are not held up.
    std::vector<std::thread> finished;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto it = connections.begin(); it != connections.end();)
        {
            if (*it->done)
            {
                finished.push_back(std::move(it->thread));
                it = connections.erase(it);
            }
            else
                ++it;
        }
    }
    for (auto& thread : finished)
        thread.join();
}

void LocalHttpServer::acceptLoop()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetimeSeconds);

    while (std::chrono::steady_clock::now() < end && !isStopping())
    {
        // Joining finished threads each round keeps the list to live connections, which is what
        // the 256 limit counts.
        joinFinishedConnections();

        // Waiting only 20 ms keeps the lifetime and the stop flag checked often.
        if (!waitFor(listener, POLLIN, 20))
            continue;

        const int connection = acceptConnection(listener);
        if (connection < 0)
            continue;

        const std::lock_guard<std::mutex> lock(mutex);
        // Beyond the limit the new socket is closed at once, unread.
        if (connections.size() >= maximumOpenConnections)
        {
            closeSocket(connection);
            continue;
        }
        // The done flag is shared by the list and the thread; serve sets it under the mutex when
        // the socket is closed.
        auto done = std::make_shared<bool>(false);
        connections.push_back({std::thread([this, connection, done] { serve(connection, done); }), done});
    }
}

bool LocalHttpServer::readRequest(int connection, ReceivedRequest& request)
{
    std::string data;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(requestTimeoutMs);

    // Waits in 20 ms polls for more bytes and appends one recv's worth; false on a closed
    // connection, an error, the five-second deadline or stop.
    auto receiveMore = [&]
    {
        while (std::chrono::steady_clock::now() < deadline && !isStopping())
        {
            if (!waitFor(connection, POLLIN, 20))
                continue;
            const auto n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n < 0 && wouldBlock())
                continue;
            if (n <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    };

    std::size_t headEnd = std::string::npos;
    // The head is read up to its blank line; more than 16 KiB without one fails, checked before
    // each further read.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (data.size() > maximumHeadBytes || !receiveMore())
            return false;

    // "GET /path?query HTTP/1.1", then one header per line.
    std::size_t lineStart = 0;
    bool first = true;
    std::size_t contentLength = 0;
    while (lineStart < headEnd)
    {
        // Since headEnd is the first blank line, every line before it ends in a CRLF; the last
        // header's CRLF is at headEnd, which puts lineStart past it and ends the loop.
        const auto lineEnd = data.find("\r\n", lineStart);
        const auto line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first)
        {
            // The request line splits at its first two spaces: "GET /a?b HTTP/1.1" gives method
            // "GET" and target "/a?b".
            const auto firstSpace = line.find(' ');
            const auto secondSpace = line.find(' ', firstSpace + 1);
            request.method = line.substr(0, firstSpace);
            request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
            first = false;
            continue;
        }
        request.headerLines.push_back(line);
        // The header name is compared without case and its value read as decimal up to 16 MiB,
        // e.g. "content-length: 12" gives 12; a later such line replaces an earlier one.
        if (lowerCase(line.substr(0, line.find(':'))) == "content-length")
            contentLength = std::min<std::size_t>(
                std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10), maximumBodyBytes);
    }

    // Without a Content-Length the body is empty; bytes past the announced length are ignored.
    const auto bodyStart = headEnd + 4;
    while (data.size() < bodyStart + contentLength)
        if (!receiveMore())
            return false;
    request.body = data.substr(bodyStart, contentLength);
    return true;
}

// Connections are non-blocking: a send that cannot go on waits in short
// polls, so stop() ends it even when the client has stopped reading (Wine
// does not end a blocked send when the client goes away).
bool LocalHttpServer::sendAll(int connection, const char* data, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size)
    {
        if (!waitFor(connection, POLLOUT, 20))
        {
            if (isStopping())
                return false;
            continue;
        }
        // One send takes at most 1 GiB, since Winsock takes the length as an int.
        const auto n = ::send(connection, data + sent,
                              static_cast<int>(std::min<std::size_t>(size - sent, 1 << 30)), noSignal);
        if (n < 0 && wouldBlock())
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool LocalHttpServer::answer(int connection, const ScriptedAnswer& scripted)
{
    // e.g. 3 MiB generated with dropAfterBytes 1000 gives bodySize 3 MiB but only 1000 bytes sent.
    const std::uint64_t bodySize =
        scripted.generatedBytes > 0 ? scripted.generatedBytes : scripted.body.size();
    const std::uint64_t sentSize =
        scripted.dropAfterBytes >= 0 ? std::min(bodySize, static_cast<std::uint64_t>(scripted.dropAfterBytes))
                                     : bodySize;

    std::string head =
        "HTTP/1.1 " + std::to_string(scripted.status) + " " + reasonFor(scripted.status) + "\r\n";
    if (!scripted.contentType.empty())
        head += "Content-Type: " + scripted.contentType + "\r\n";
    // An announcedLength overrides the real size: a 10-byte body announced as 20 leaves the client
    // waiting for 10 more until the connection ends.
    if (scripted.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!scripted.closeDelimited)
        head += "Content-Length: " +
                std::to_string(scripted.announcedLength >= 0
                                   ? static_cast<std::uint64_t>(scripted.announcedLength)
                                   : bodySize) +
                "\r\n";
    head += "Connection: close\r\n";
    if (!scripted.location.empty())
        head += "Location: " + scripted.location + "\r\n";
    for (const auto& line : scripted.headers)
        head += line + "\r\n";
    // A failed send ends the answer but still counts as an orderly close.
    if (!sendAll(connection, head.data(), head.size()) || !sendAll(connection, "\r\n", 2))
        return true;

    // At most one block is built; each piece starts at position % 256 in it, which holds the same
    // bytes as that position of the full body.
    std::string generated;
    if (scripted.generatedBytes > 0)
        generated =
            generatedBody(static_cast<std::size_t>(std::min<std::uint64_t>(bodySize, generatedBlockBytes)));
    const auto pieceBytes = scripted.pieceBytes > 0 ? scripted.pieceBytes : generatedBlockBytes;

    std::uint64_t position = 0;
    while (position < sentSize)
    {
        if (position > 0 && scripted.pieceDelayMs > 0 && !waitUnlessStopping(scripted.pieceDelayMs))
            return true;
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes, sentSize - position));
        const char* piece = nullptr;
        if (scripted.generatedBytes > 0)
            // The generated pattern repeats every 256 bytes, so any piece starts in the block.
            piece = generated.data() + (position % 256);
        else
            piece = scripted.body.data() + position;
        // A piece is trimmed to what remains of the block: with a 300-byte body in 200-byte
        // pieces, the second piece starts at offset 200 and carries 100 bytes. Any rest goes out
        // next round, as its own chunk when chunked.
        const auto fromBlock =
            scripted.generatedBytes > 0
                ? std::min(size, generated.size() - static_cast<std::size_t>(position % 256))
                : size;

        if (scripted.chunked)
        {
            const auto sizeLine = hex(fromBlock) + "\r\n";
            if (!sendAll(connection, sizeLine.data(), sizeLine.size()))
                return true;
        }
        if (!sendAll(connection, piece, fromBlock) || (scripted.chunked && !sendAll(connection, "\r\n", 2)))
            return true;
        position += fromBlock;
    }
    // A zero linger time makes the close send a reset; false tells serve not to shut the socket
    // down first, which would end it in order.
    if (scripted.dropAfterBytes >= 0 && scripted.dropWithReset)
    {
        // Closed with a reset rather than the orderly end of the stream.
        linger abort{};
        abort.l_onoff = 1;
        abort.l_linger = 0;
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
        return false;
    }
    // The closing chunk is sent only when the body was not cut short.
    if (scripted.chunked && scripted.dropAfterBytes < 0)
        sendAll(connection, "0\r\n\r\n", 5);
    return true;
}

void LocalHttpServer::serve(int connection, const std::shared_ptr<bool>& done)
{
    ReceivedRequest request;
    bool orderly = true;
    if (readRequest(connection, request))
    {
        // The path without its query selects the answer; the request is recorded with its whole
        // target.
        const auto path = request.target.substr(0, request.target.find('?'));

        ScriptedAnswer scripted{404, "not found"};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // The request is recorded before any delay or answer, so tests see it even when the
            // answer never comes.
            received.push_back(request);
            if (const auto found = answers.find(path); found != answers.end())
                scripted = found->second;
        }

        // A stop during the delay skips the answer altogether.
        if (scripted.neverAnswer)
            waitUnlessStopping(lifetimeSeconds * 1000);
        else if (scripted.delayMs <= 0 || waitUnlessStopping(scripted.delayMs))
            orderly = answer(connection, scripted);
    }

    // Shutting down before closing ends the stream in order for the client.
    if (orderly)
        ::shutdown(connection, shutBoth);
    closeSocket(connection);
    // done is set last, after the socket is closed, so openConnections stops counting it only once
    // it really is closed.
    const std::lock_guard<std::mutex> lock(mutex);
    *done = true;
}
} // namespace tarvo::test
