#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::test
{
namespace
{
constexpr auto lifetime = std::chrono::minutes(2);
constexpr std::size_t maximumConnections = 64;
constexpr std::size_t maximumHeadBytes = 16 * 1024;
constexpr int headTimeoutMs = 2000;

std::string reasonFor(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

void sendAll(int connection, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size())
    {
        const auto n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}
} // namespace

LocalHttpServer::LocalHttpServer()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw std::runtime_error("no socket");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);

    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }

    boundPort = ntohs(address.sin_port);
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

void LocalHttpServer::setAnswer(const std::string& path, ScriptedAnswer answer)
{
    const std::lock_guard<std::mutex> lock(mutex);
    answers[path] = std::move(answer);
}

std::vector<std::string> LocalHttpServer::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

std::size_t LocalHttpServer::requestCount() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
}

void LocalHttpServer::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    stopSignal.notify_all();

    if (acceptThread.joinable())
        acceptThread.join();

    // The accept thread has ended, so nobody adds connections any more.
    for (auto& connection : connectionThreads)
        if (connection.joinable())
            connection.join();

    if (listener >= 0)
    {
        ::close(listener);
        listener = -1;
    }
}

bool LocalHttpServer::waitUnlessStopping(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping; });
}

void LocalHttpServer::acceptLoop()
{
    const auto end = std::chrono::steady_clock::now() + lifetime;

    while (std::chrono::steady_clock::now() < end)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopping || connectionThreads.size() >= maximumConnections)
                return;
        }

        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;

        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;

        const std::lock_guard<std::mutex> lock(mutex);
        connectionThreads.emplace_back([this, connection] { serve(connection); });
    }
}

bool LocalHttpServer::readRequestHead(int connection, std::string& head)
{
    char buffer[2048];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(headTimeoutMs);

    while (head.find("\r\n\r\n") == std::string::npos)
    {
        if (head.size() > maximumHeadBytes || std::chrono::steady_clock::now() > end)
            return false;

        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;

        const auto n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void LocalHttpServer::serve(int connection)
{
    std::string head;
    if (readRequestHead(connection, head))
    {
        // "GET /path?query HTTP/1.1"
        const auto firstSpace = head.find(' ');
        const auto secondSpace = head.find(' ', firstSpace + 1);
        const auto target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const auto path = target.substr(0, target.find('?'));

        ScriptedAnswer answer{404, "not found"};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(target);
            if (const auto found = answers.find(path); found != answers.end())
                answer = found->second;
        }

        if (answer.neverAnswer)
            waitUnlessStopping(static_cast<int>(std::chrono::milliseconds(lifetime).count()));
        else if (answer.delayMs <= 0 || waitUnlessStopping(answer.delayMs))
        {
            std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                                   reasonFor(answer.status) +
                                   "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
            if (!answer.location.empty())
                response += "Location: " + answer.location + "\r\n";
            sendAll(connection, response + "\r\n" + answer.body);
        }
    }

    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
}
} // namespace tarvo::test
