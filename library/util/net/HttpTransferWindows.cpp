// The Windows half of the library's HTTP client, on WinINet, the system's
// own. Calls block on the calling thread; cancel() closes the handles, which
// ends a blocked call at once. Redirects are followed here rather than by
// WinINet, so that each is checked (http or https only) and counted. The
// whole transfer's time limit is kept by a timer thread of the transfer
// that cancels it.

#include "util/net/HttpTransfer.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <windows.h>
#include <wininet.h>

namespace tarvo
{
namespace
{
/** The same agent text as the framework's own requests on Windows. */
constexpr const wchar_t* userAgent = L"juce";
constexpr DWORD noTimeLimit = 0xffffffff;

bool isHttpAddress(const juce::String& address)
{
    return address.startsWithIgnoreCase("http://") || address.startsWithIgnoreCase("https://");
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void closeHandle(HINTERNET& handle)
{
    if (handle != nullptr)
        ::InternetCloseHandle(handle);
    handle = nullptr;
}

/** A text answer of HttpQueryInfoW; empty when the answer has none. */
juce::String queryText(HINTERNET request, DWORD what)
{
    DWORD bytes = 0;
    ::HttpQueryInfoW(request, what, nullptr, &bytes, nullptr);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0)
        return {};
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1);
    if (!::HttpQueryInfoW(request, what, text.data(), &bytes, nullptr))
        return {};
    return juce::String(text.data(), static_cast<size_t>(bytes / sizeof(wchar_t)));
}

/** The address that a Location header names, taken relative to the current
    one; empty when it cannot be resolved. */
juce::String resolveAddress(const juce::String& base, const juce::String& location)
{
    DWORD length = 0;
    ::InternetCombineUrlW(base.toWideCharPointer(), location.toWideCharPointer(), nullptr, &length,
                          ICU_NO_ENCODE);
    if (length == 0)
        return {};
    std::vector<wchar_t> combined(length + 1);
    length = static_cast<DWORD>(combined.size());
    if (!::InternetCombineUrlW(base.toWideCharPointer(), location.toWideCharPointer(), combined.data(),
                               &length, ICU_NO_ENCODE))
        return {};
    return juce::String(combined.data(), static_cast<size_t>(length));
}

/** One address taken apart for WinINet's connect and open calls. */
struct AddressParts
{
    bool secure = false;
    juce::String host;
    INTERNET_PORT port = 0;
    juce::String pathAndQuery;
};

bool splitAddress(const juce::String& address, AddressParts& parts)
{
    URL_COMPONENTSW components{};
    components.dwStructSize = sizeof components;
    components.dwSchemeLength = 1;
    components.dwHostNameLength = 1;
    components.dwUrlPathLength = 1;
    components.dwExtraInfoLength = 1;
    const auto text = address.toWideCharPointer();
    if (!::InternetCrackUrlW(text, 0, 0, &components) || components.lpszHostName == nullptr ||
        components.dwHostNameLength == 0)
        return false;
    if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    parts.host = juce::String(components.lpszHostName, components.dwHostNameLength);
    parts.port = components.nPort;
    parts.pathAndQuery = juce::String(components.lpszUrlPath != nullptr ? components.lpszUrlPath : L"",
                                      components.dwUrlPathLength) +
                         juce::String(components.lpszExtraInfo != nullptr ? components.lpszExtraInfo : L"",
                                      components.dwExtraInfoLength);
    if (parts.pathAndQuery.isEmpty() || !parts.pathAndQuery.startsWithChar('/'))
        parts.pathAndQuery = "/" + parts.pathAndQuery;
    // The fragment is the reader's, never sent.
    parts.pathAndQuery = parts.pathAndQuery.upToFirstOccurrenceOf("#", false, false);
    return true;
}

void setTimeout(HINTERNET handle, DWORD option, DWORD milliseconds)
{
    ::InternetSetOptionW(handle, option, &milliseconds, sizeof milliseconds);
}
} // namespace

struct HttpTransfer::Handles
{
    // All three under the transfer's cancelLock: cancel() closes them.
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    // The timer of the whole transfer, when it has a limit.
    std::thread timer;
    std::condition_variable timerWake;
    bool timerEnding = false; // under the transfer's cancelLock
};

HttpTransfer::HttpTransfer(HttpRequest requestToSend)
    : request(std::move(requestToSend))
    , handles(std::make_unique<Handles>())
{
}

HttpTransfer::~HttpTransfer()
{
    {
        const std::lock_guard<std::mutex> lock(cancelLock);
        cancelled = true;
        handles->timerEnding = true;
    }
    handles->timerWake.notify_all();
    if (handles->timer.joinable())
        handles->timer.join();
    closeHandles();
}

void HttpTransfer::closeHandles()
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    closeHandle(handles->request);
    closeHandle(handles->connection);
    closeHandle(handles->session);
}

bool HttpTransfer::connect()
{
    if (connected)
        return false;
    connected = true;

    if (!isHttpAddress(request.address))
    {
        finish(false);
        return false;
    }

    auto* session = ::InternetOpenW(userAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    {
        const std::lock_guard<std::mutex> lock(cancelLock);
        if (cancelled || session == nullptr)
        {
            closeHandle(session);
            finish(false);
            return false;
        }
        handles->session = session;
    }
    // Connecting, and later no byte at all for as long, ends the transfer;
    // without a limit a stalled answer is waited for until cancel().
    const auto stallLimit =
        request.connectTimeoutMs > 0 ? static_cast<DWORD>(request.connectTimeoutMs) : noTimeLimit;
    if (request.connectTimeoutMs > 0)
        setTimeout(session, INTERNET_OPTION_CONNECT_TIMEOUT, stallLimit);
    setTimeout(session, INTERNET_OPTION_RECEIVE_TIMEOUT, stallLimit);
    setTimeout(session, INTERNET_OPTION_SEND_TIMEOUT, stallLimit);

    if (request.totalTimeoutMs > 0)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(request.totalTimeoutMs);
        handles->timer = std::thread(
            [this, deadline]
            {
                std::unique_lock<std::mutex> lock(cancelLock);
                if (handles->timerWake.wait_until(lock, deadline, [this] { return handles->timerEnding; }))
                    return;
                timedOut = true;
                cancelled = true;
                closeHandle(handles->request);
                closeHandle(handles->connection);
                closeHandle(handles->session);
            });
    }

    if (!sendFollowingRedirects() || !readHeaders())
    {
        finish(false);
        return false;
    }
    bodyStarted = true;
    return true;
}

bool HttpTransfer::sendFollowingRedirects()
{
    auto address = request.address;
    bool post = request.post;
    juce::String headerLines;
    for (auto line : juce::StringArray::fromLines(request.extraHeaders))
        if (line.trim().isNotEmpty())
            headerLines += line.trim() + "\r\n";

    for (int redirects = 0;; ++redirects)
    {
        AddressParts parts;
        if (!splitAddress(address, parts))
            return false;

        HINTERNET session = nullptr;
        {
            const std::lock_guard<std::mutex> lock(cancelLock);
            if (cancelled)
                return false;
            closeHandle(handles->request);
            closeHandle(handles->connection);
            session = handles->session;
        }
        auto* connection = ::InternetConnectW(session, parts.host.toWideCharPointer(), parts.port, nullptr,
                                              nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        {
            const std::lock_guard<std::mutex> lock(cancelLock);
            if (cancelled || connection == nullptr)
            {
                closeHandle(connection);
                return false;
            }
            handles->connection = connection;
        }

        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT |
                      INTERNET_FLAG_KEEP_CONNECTION;
        if (parts.secure)
            flags |= INTERNET_FLAG_SECURE;
        auto* opened =
            ::HttpOpenRequestW(connection, post ? L"POST" : L"GET", parts.pathAndQuery.toWideCharPointer(),
                               nullptr, nullptr, nullptr, flags, 0);
        {
            const std::lock_guard<std::mutex> lock(cancelLock);
            if (cancelled || opened == nullptr)
            {
                closeHandle(opened);
                return false;
            }
            handles->request = opened;
        }

        void* body = post && !request.postData.isEmpty() ? request.postData.getData() : nullptr;
        const auto bodySize = post ? static_cast<DWORD>(request.postData.getSize()) : 0;
        if (!::HttpSendRequestW(opened, headerLines.isEmpty() ? nullptr : headerLines.toWideCharPointer(),
                                headerLines.isEmpty() ? 0 : static_cast<DWORD>(-1), body, bodySize))
            return false;

        DWORD status = 0;
        DWORD size = sizeof status;
        if (!::HttpQueryInfoW(opened, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                              nullptr))
            return false;
        statusCode = static_cast<int>(status);
        if (!isRedirect(statusCode) || request.maxRedirects <= 0)
            return true;

        // Only to http or https, and no more often than allowed.
        const auto location = queryText(opened, HTTP_QUERY_LOCATION);
        if (location.isEmpty())
            return true;
        address = resolveAddress(address, location);
        if (!isHttpAddress(address) || redirects + 1 > request.maxRedirects)
            return false;
        // As browsers and libcurl do: a POST answered with 301, 302 or 303
        // goes on as a GET.
        if (statusCode == 301 || statusCode == 302 || statusCode == 303)
            post = false;
    }
}

bool HttpTransfer::readHeaders()
{
    HINTERNET opened = nullptr;
    {
        const std::lock_guard<std::mutex> lock(cancelLock);
        if (cancelled)
            return false;
        opened = handles->request;
    }
    responseHeaders.clear();
    totalLength = -1;
    const auto lines = juce::StringArray::fromLines(queryText(opened, HTTP_QUERY_RAW_HEADERS_CRLF));
    for (int i = 1; i < lines.size(); ++i) // the first is the status line
    {
        const auto& line = lines[i];
        const auto name = line.upToFirstOccurrenceOf(":", false, false).trim();
        if (name.isEmpty() || !line.containsChar(':'))
            continue;
        const auto value = line.fromFirstOccurrenceOf(":", false, false).trim();
        const auto existing = responseHeaders.getValue(name, {});
        responseHeaders.set(name, existing.isEmpty() ? value : existing + "," + value);
    }
    const auto length = responseHeaders.getValue("Content-Length", {}).trim();
    if (length.isNotEmpty() && length.containsOnly("0123456789"))
        totalLength = length.getLargeIntValue();
    return true;
}

void HttpTransfer::finish(bool ok)
{
    finished = true;
    succeeded = ok;
}

int HttpTransfer::read(void* buffer, int maxBytes)
{
    if (buffer == nullptr || maxBytes <= 0)
        return 0;
    if (!connected && !connect())
        return 0;
    if (finished)
        return 0;

    HINTERNET opened = nullptr;
    {
        const std::lock_guard<std::mutex> lock(cancelLock);
        opened = cancelled ? nullptr : handles->request;
    }
    // Waits until some bytes have arrived and reads those alone, as a read
    // of a socket does; InternetReadFile by itself would wait for all of them.
    DWORD available = 0;
    DWORD got = 0;
    const bool ok =
        opened != nullptr && ::InternetQueryDataAvailable(opened, &available, 0, 0) &&
        (available == 0 ||
         ::InternetReadFile(opened, buffer, std::min(available, static_cast<DWORD>(maxBytes)), &got));
    if (!ok || isCancelled())
    {
        partialBody = true;
        finish(false);
        return 0;
    }
    if (got == 0)
    {
        // The end: short of the announced length means the connection broke.
        partialBody = totalLength >= 0 && bodyRead < totalLength;
        finish(!partialBody);
        return 0;
    }
    bodyRead += got;
    return static_cast<int>(got);
}

void HttpTransfer::cancel()
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    cancelled = true;
    // Closing a handle ends the call that blocks on it.
    closeHandle(handles->request);
    closeHandle(handles->connection);
    closeHandle(handles->session);
}

bool HttpTransfer::isCancelled() const
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    return cancelled;
}
} // namespace tarvo
