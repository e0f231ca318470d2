#include "util/net/HttpTransfer.h"

#include "util/net/CurlLibrary.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <string>

namespace tarvo
{
namespace
{
/** libcurl's receive buffer: one piece of the body, the most held between
    reads. As large as the largest read the download manager makes, so that
    a piece fits whole into an empty read and is never split. */
constexpr long receiveBufferBytes = 128000;

bool isHttpAddress(const juce::String& address)
{
    return address.startsWithIgnoreCase("http://") || address.startsWithIgnoreCase("https://");
}

/** The same agent text as the framework's own requests. */
const char* userAgent()
{
    static const std::string agent = std::string("curl/") + curl_version_info(CURLVERSION_NOW)->version;
    return agent.c_str();
}

/** Only http and https, also for redirects: a server must not send the
    request to a local file or another protocol. */
bool restrictToWebProtocols(CURL* easy)
{
#if LIBCURL_VERSION_NUM >= 0x075500
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    const auto web = static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS);
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS, web) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, web) == CURLE_OK;
#endif
}

/** A transfer that ends (cancelled, timed out or destroyed) while a name
    lookup is under way does not wait for it: libcurl would otherwise join its
    resolver thread, which waits as long as the name server does (a closing
    editor froze for seconds). The thread is left to end by itself; it touches
    only what libcurl gave it, and frees that. Older libcurl lacks the option
    and still waits. */
void leaveLookupsBehind(CURL* easy)
{
#if LIBCURL_VERSION_NUM >= 0x075700
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#else
    juce::ignoreUnused(easy);
#endif
}

/** Header bytes as text, one character per byte: headers are not always
    UTF-8, and no byte may make the text invalid. */
juce::String headerText(const char* data, size_t size)
{
    juce::String text;
    text.preallocateBytes(size * 2);
    for (size_t i = 0; i < size; ++i)
        text += static_cast<juce::juce_wchar>(static_cast<unsigned char>(data[i]));
    return text;
}

/** The status code of a line "HTTP/1.1 200 OK" ("HTTP/2 200" for HTTP/2). */
int statusOf(const juce::String& statusLine)
{
    return statusLine.fromFirstOccurrenceOf(" ", false, false).trimStart().getIntValue();
}
} // namespace

HttpTransfer::HttpTransfer(HttpRequest requestToSend)
    : request(std::move(requestToSend))
{
}

HttpTransfer::~HttpTransfer()
{
    CURLM* ownMulti = nullptr;
    {
        const std::lock_guard<std::mutex> lock(cancelLock);
        cancelled = true;
        ownMulti = static_cast<CURLM*>(multi);
        multi = nullptr; // cancel() no longer touches it
    }
    auto* ownEasy = static_cast<CURL*>(easy);
    if (ownMulti != nullptr && ownEasy != nullptr)
        curl_multi_remove_handle(ownMulti, ownEasy);
    if (ownEasy != nullptr)
        curl_easy_cleanup(ownEasy);
    if (ownMulti != nullptr)
        curl_multi_cleanup(ownMulti);
    if (headerList != nullptr)
        curl_slist_free_all(static_cast<curl_slist*>(headerList));
}

bool HttpTransfer::setUp()
{
    if (!initialiseCurl() || !isHttpAddress(request.address))
        return false;

    easy = curl_easy_init();
    auto* newMulti = curl_multi_init();
    {
        const std::lock_guard<std::mutex> lock(cancelLock);
        if (cancelled || easy == nullptr || newMulti == nullptr)
        {
            if (newMulti != nullptr)
                curl_multi_cleanup(newMulti);
            return false;
        }
        multi = newMulti;
    }

    auto* handle = static_cast<CURL*>(easy);
    for (auto line : juce::StringArray::fromLines(request.extraHeaders))
        if (line.trim().isNotEmpty())
            headerList = curl_slist_append(static_cast<curl_slist*>(headerList), line.trim().toRawUTF8());
    // libcurl would otherwise hold a larger POST body back for a second,
    // waiting for a "100 Continue" that few servers send.
    if (request.post)
        headerList = curl_slist_append(static_cast<curl_slist*>(headerList), "Expect:");

    errorText.assign(CURL_ERROR_SIZE, 0);
    bool ok =
        curl_easy_setopt(handle, CURLOPT_URL, request.address.toRawUTF8()) == CURLE_OK &&
        restrictToWebProtocols(handle) && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, request.maxRedirects))) ==
            CURLE_OK &&
        // The body is handed over as it came; whoever asked for gzip unpacks it.
        curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receiveBufferBytes) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText.data()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpTransfer::bodyCallback) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpTransfer::headerCallback) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList) == CURLE_OK;
    if (ok)
        leaveLookupsBehind(handle);

    if (ok && request.connectTimeoutMs > 0)
    {
        // Connecting, and later no byte at all for as long, ends the transfer.
        const long seconds = std::max(1L, static_cast<long>((request.connectTimeoutMs + 999) / 1000));
        ok = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                              static_cast<long>(request.connectTimeoutMs)) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
    }
    if (ok && request.totalTimeoutMs > 0)
        ok = curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs)) ==
             CURLE_OK;
    if (ok && request.post)
        ok = curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(request.postData.getSize())) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                              request.postData.isEmpty() ? "" : request.postData.getData()) == CURLE_OK;

    return ok && curl_multi_add_handle(static_cast<CURLM*>(multi), handle) == CURLM_OK;
}

bool HttpTransfer::connect()
{
    if (connected)
        return false;
    connected = true;

    if (!setUp())
    {
        finish(false);
        return false;
    }

    while (!bodyStarted && !finished)
        if (!step())
            break;

    // An answer whose body ended early has still answered; its reads fail.
    return bodyStarted || succeeded || (finished && partialBody);
}

bool HttpTransfer::step()
{
    if (isCancelled())
    {
        finish(false);
        return false;
    }

    auto* ownMulti = static_cast<CURLM*>(multi);
    int running = 0;
    if (curl_multi_perform(ownMulti, &running) != CURLM_OK)
    {
        finish(false);
        return false;
    }

    int left = 0;
    while (const auto* message = curl_multi_info_read(ownMulti, &left))
        if (message->msg == CURLMSG_DONE)
        {
            partialBody = message->data.result == CURLE_PARTIAL_FILE;
            finish(message->data.result == CURLE_OK && !isCancelled());
        }

    if (!finished && running == 0)
        finish(false);
    if (finished)
        return false;

    // Data waits to be read: the caller takes it before anything else arrives.
    if (receivePaused || targetFilled > 0)
        return true;

    // Wakes for data, for libcurl's own timers and for cancel().
    if (curl_multi_poll(ownMulti, nullptr, 0, 1000, nullptr) != CURLM_OK)
    {
        finish(false);
        return false;
    }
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

    if (pendingRead < pending.size())
    {
        const auto count = std::min(pending.size() - pendingRead, static_cast<size_t>(maxBytes));
        std::memcpy(buffer, pending.data() + pendingRead, count);
        pendingRead += count;
        if (pendingRead == pending.size())
        {
            pending.clear();
            pendingRead = 0;
        }
        return static_cast<int>(count);
    }

    if (!connected && !connect())
        return 0;
    if (finished)
        return 0;

    target = static_cast<char*>(buffer);
    targetSpace = static_cast<size_t>(maxBytes);
    targetFilled = 0;

    if (receivePaused)
    {
        receivePaused = false;
        // Hands over what libcurl held back, possibly from inside this call.
        if (curl_easy_pause(static_cast<CURL*>(easy), CURLPAUSE_CONT) != CURLE_OK)
            finish(false);
    }

    while (targetFilled == 0 && !finished)
        if (!step())
            break;

    const auto count = targetFilled;
    target = nullptr;
    targetSpace = 0;
    targetFilled = 0;
    return static_cast<int>(count);
}

void HttpTransfer::cancel()
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    cancelled = true;
    if (multi != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
}

bool HttpTransfer::isCancelled() const
{
    const std::lock_guard<std::mutex> lock(cancelLock);
    return cancelled;
}

size_t HttpTransfer::receiveBody(const char* data, size_t size)
{
    bodyStarted = true;
    // A piece that does not fit whole waits for the next read, unless the
    // read is still empty (smaller than a piece): then it is split.
    const bool fits = targetFilled == 0 || size <= targetSpace - targetFilled;
    if (target == nullptr || !fits || isCancelled())
    {
        // libcurl keeps the piece and stops receiving until read() asks again.
        receivePaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }

    const auto count = std::min(size, targetSpace - targetFilled);
    std::memcpy(target + targetFilled, data, count);
    targetFilled += count;
    // Only ever the rest of a piece split into an empty read: later pieces
    // of this step pause above.
    if (count < size)
    {
        pending.assign(data + count, data + size);
        pendingRead = 0;
    }
    return size;
}

void HttpTransfer::receiveHeaderLine(const char* data, size_t size)
{
    const auto line = headerText(data, size).trimEnd();
    if (line.startsWith("HTTP/"))
    {
        // A new answer: after a redirect or an interim "100 Continue".
        statusCode = statusOf(line);
        responseHeaders.clear();
        totalLength = -1;
        return;
    }

    if (line.isEmpty())
    {
        curl_off_t length = -1;
        if (curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
            CURLE_OK)
            totalLength = length >= 0 ? static_cast<juce::int64>(length) : -1;
        return;
    }

    const auto name = line.upToFirstOccurrenceOf(":", false, false).trim();
    if (name.isEmpty() || !line.containsChar(':'))
        return;
    const auto value = line.fromFirstOccurrenceOf(":", false, false).trim();
    const auto existing = responseHeaders.getValue(name, {});
    responseHeaders.set(name, existing.isEmpty() ? value : existing + "," + value);
}

size_t HttpTransfer::bodyCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<HttpTransfer*>(self)->receiveBody(data, size * count);
}

size_t HttpTransfer::headerCallback(char* data, size_t size, size_t count, void* self)
{
    static_cast<HttpTransfer*>(self)->receiveHeaderLine(data, size * count);
    return size * count;
}
} // namespace tarvo
