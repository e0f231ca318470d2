// The Windows half of the library's HTTP client, on WinINet, the system's
// own, in its asynchronous mode: the calling thread starts each call and
// waits for its completion or for a cancel, whichever comes first, so that
// cancel() from any thread ends the transfer at once even where closing a
// handle does not end a blocked call (Wine). Only the calling thread touches
// the handles. Redirects are followed here rather than by WinINet, so that
// each is checked (http or https only) and counted. The whole transfer's time
// limit is kept by a timer thread of the transfer that cancels it.

#include "util/net/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <string>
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

/** Connecting, and later no byte at all for as long, ends the transfer;
    without a limit a stalled answer is waited for until cancel(). */
DWORD stallLimitOf(const HttpRequest& request)
{
    return request.connectTimeoutMs > 0 ? static_cast<DWORD>(request.connectTimeoutMs) : noTimeLimit;
}

void setTimeout(HINTERNET handle, DWORD option, DWORD milliseconds)
{
    ::InternetSetOptionW(handle, option, &milliseconds, sizeof milliseconds);
}

/** What WinINet hands back when a call of a request completes later. It
    lives as long as the transfer or a request handle that may still report
    to it, whichever is longer: a call ended by a cancel may still complete,
    and write its bytes, after the transfer has gone. */
struct Completion
{
    Completion()
        : completed(::CreateEventW(nullptr, FALSE, FALSE, nullptr))
        , buffer(readBufferBytes)
    {
    }
    ~Completion()
    {
        if (completed != nullptr)
            ::CloseHandle(completed);
    }

    static constexpr DWORD readBufferBytes = 256 * 1024;

    HANDLE completed;                   // set by the status callback after it wrote the result
    std::atomic<bool> resolving{false}; // a name lookup of the request is under way
    DWORD_PTR result = 0;
    DWORD error = 0;
    std::vector<char> buffer; // what a read puts here is copied to the caller's
    DWORD bytesRead = 0;
    DWORD available = 0;
    std::wstring headers; // of the request being sent
    juce::MemoryBlock body;

    JUCE_DECLARE_NON_COPYABLE(Completion)
};

/** The context of a request handle: a share of the completion, given up when
    WinINet closes the handle. */
using CompletionShare = std::shared_ptr<Completion>;

void CALLBACK statusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD)
{
    auto* share = reinterpret_cast<CompletionShare*>(context);
    if (share == nullptr) // the session's and the connection's own reports
        return;
    if (status == INTERNET_STATUS_REQUEST_COMPLETE && information != nullptr)
    {
        auto& completion = **share;
        const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(information);
        completion.result = result->dwResult;
        completion.error = result->dwError;
        ::SetEvent(completion.completed);
    }
    else if (status == INTERNET_STATUS_RESOLVING_NAME)
        (*share)->resolving = true;
    else if (status == INTERNET_STATUS_NAME_RESOLVED)
        (*share)->resolving = false;
    else if (status == INTERNET_STATUS_HANDLE_CLOSING)
        delete share;
}
} // namespace

struct HttpTransfer::Handles
{
    Handles()
        : cancelEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , completion(std::make_shared<Completion>())
    {
    }
    ~Handles()
    {
        if (cancelEvent != nullptr)
            ::CloseHandle(cancelEvent);
    }

    // Used and closed by the thread that connects and reads only.
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    HANDLE cancelEvent; // set once by cancel() or the timer, never reset
    std::shared_ptr<Completion> completion;

    // The timer of the whole transfer, when it has a limit.
    std::thread timer;
    std::condition_variable timerWake;
    bool timerEnding = false; // under the transfer's cancelLock

    /** Before a call that may complete later. */
    void beginCall()
    {
        ::ResetEvent(completion->completed);
        completion->resolving = false;
    }

    /** The outcome of a call started after beginCall(): at once, or once it
        completed; false when it failed or the transfer was cancelled first.
        A name lookup still under way lookupLimitMs after the call began ends
        it as well: WinINet's connect time-out leaves the lookup out, and a
        name server that does not answer would hold the call for as long as
        the system's resolver waits, where libcurl's time-out covers it. */
    bool endCall(BOOL returned, DWORD lookupLimitMs = INFINITE)
    {
        if (returned)
            return true;
        if (::GetLastError() != ERROR_IO_PENDING)
            return false;
        const HANDLE events[] = {completion->completed, cancelEvent};
        for (;;)
        {
            const auto waited = ::WaitForMultipleObjects(2, events, FALSE, lookupLimitMs);
            if (waited != WAIT_TIMEOUT)
                return waited == WAIT_OBJECT_0 && ::WaitForSingleObject(cancelEvent, 0) == WAIT_TIMEOUT &&
                       completion->result != 0;
            if (completion->resolving)
                return false;
            lookupLimitMs = INFINITE; // the rest is for WinINet's own time-outs
        }
    }

    /** The number of body bytes that can be read without waiting, after
        waiting for some; 0 at the end of the body. */
    bool bytesAvailable(DWORD& available)
    {
        for (;;)
        {
            beginCall();
            // Into the completion: a call ended by a cancel may still answer.
            const auto returned = ::InternetQueryDataAvailable(request, &completion->available, 0, 0);
            if (returned)
            {
                available = completion->available;
                return true;
            }
            if (!endCall(returned))
                return false;
            // Completed later: some bytes (or the end) have come; ask again,
            // which now answers at once.
        }
    }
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

    handles->session =
        ::InternetOpenW(userAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    auto* session = handles->session;
    if (session == nullptr || isCancelled())
    {
        closeHandles();
        finish(false);
        return false;
    }
    // Inherited by the connection and request handles.
    ::InternetSetStatusCallbackW(session, statusCallback);
    if (request.connectTimeoutMs > 0)
        setTimeout(session, INTERNET_OPTION_CONNECT_TIMEOUT, stallLimitOf(request));
    setTimeout(session, INTERNET_OPTION_RECEIVE_TIMEOUT, stallLimitOf(request));
    setTimeout(session, INTERNET_OPTION_SEND_TIMEOUT, stallLimitOf(request));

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
                cancelled = true;
                ::SetEvent(handles->cancelEvent);
            });
    }

    DWORD available = 0;
    if (!sendFollowingRedirects() || !readHeaders() || !handles->bytesAvailable(available))
    {
        closeHandles();
        finish(false);
        return false;
    }
    bodyStarted = true;
    // As the other half does: the answer is complete here when it has no body.
    if (available == 0)
        endOfBody();
    return true;
}

void HttpTransfer::endOfBody()
{
    // Short of the announced length means the connection broke.
    partialBody = totalLength >= 0 && bodyRead < totalLength;
    finish(!partialBody);
    closeHandles();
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

        closeHandle(handles->request);
        closeHandle(handles->connection);
        if (isCancelled())
            return false;
        handles->connection = ::InternetConnectW(handles->session, parts.host.toWideCharPointer(), parts.port,
                                                 nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        if (handles->connection == nullptr)
            return false;

        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT |
                      INTERNET_FLAG_KEEP_CONNECTION;
        if (parts.secure)
            flags |= INTERNET_FLAG_SECURE;
        auto share = std::make_unique<CompletionShare>(handles->completion);
        auto* opened = ::HttpOpenRequestW(handles->connection, post ? L"POST" : L"GET",
                                          parts.pathAndQuery.toWideCharPointer(), nullptr, nullptr, nullptr,
                                          flags, reinterpret_cast<DWORD_PTR>(share.get()));
        if (opened == nullptr)
            return false;
        share.release(); // the handle's now, given up when it closes
        handles->request = opened;
        // Given again on the request: some WinINet versions (Wine's) take
        // these two only there, not from the session.
        setTimeout(opened, INTERNET_OPTION_RECEIVE_TIMEOUT, stallLimitOf(request));
        setTimeout(opened, INTERNET_OPTION_SEND_TIMEOUT, stallLimitOf(request));

        // The headers and the body stay with the completion: a request
        // ended by a cancel may still be sending them after the transfer went.
        auto& sent = *handles->completion;
        sent.headers = headerLines.toWideCharPointer();
        sent.body = post ? request.postData : juce::MemoryBlock();
        handles->beginCall();
        if (!handles->endCall(::HttpSendRequestW(opened,
                                                 sent.headers.empty() ? nullptr : sent.headers.c_str(),
                                                 static_cast<DWORD>(sent.headers.size()),
                                                 sent.body.isEmpty() ? nullptr : sent.body.getData(),
                                                 static_cast<DWORD>(sent.body.getSize())),
                              stallLimitOf(request)))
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
    if (isCancelled())
        return false;
    auto* opened = handles->request;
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

    // Waits until some bytes have arrived and reads those alone, as a read
    // of a socket does; InternetReadFile by itself would wait for all of them.
    auto& completion = *handles->completion;
    DWORD available = 0;
    bool ok = !isCancelled() && handles->bytesAvailable(available);
    completion.bytesRead = 0;
    if (ok && available > 0)
    {
        const auto wanted = std::min({available, static_cast<DWORD>(maxBytes), Completion::readBufferBytes});
        handles->beginCall();
        ok = handles->endCall(
            ::InternetReadFile(handles->request, completion.buffer.data(), wanted, &completion.bytesRead));
    }
    if (!ok || isCancelled())
    {
        partialBody = true;
        closeHandles();
        finish(false);
        return 0;
    }
    const auto got = std::min(completion.bytesRead, static_cast<DWORD>(maxBytes));
    if (got == 0)
    {
        endOfBody();
        return 0;
    }
    std::memcpy(buffer, completion.buffer.data(), got);
    bodyRead += got;
    return static_cast<int>(got);
}

void HttpTransfer::cancel()
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    cancelled = true;
    // Wakes the waiting call; that thread then closes the handles, which
    // ends WinINet's work on them.
    ::SetEvent(handles->cancelEvent);
}

bool HttpTransfer::isCancelled() const
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    return cancelled;
}
} // namespace tarvo
