#include "notices/NoticeRequest.h"

#include "util/net/CurlLibrary.h"

#include <curl/curl.h>

namespace tarvo
{
namespace
{
/** The answer as it arrives, refusing more than the limit. */
struct AnswerBuffer
{
    juce::MemoryBlock data;
    size_t limit = 0;
    bool tooLong = false;
};

size_t appendToAnswer(char* bytes, size_t size, size_t count, void* userData)
{
    auto& answer = *static_cast<AnswerBuffer*>(userData);
    const auto length = size * count;
    if (answer.data.getSize() + length > answer.limit)
    {
        answer.tooLong = true;
        return 0; // makes libcurl end the transfer with an error
    }
    answer.data.append(bytes, length);
    return length;
}

/** Owns the two libcurl handles of one fetch. */
struct Transfer
{
    Transfer()
        : easy(curl_easy_init())
        , multi(curl_multi_init())
    {
    }

    ~Transfer()
    {
        if (multi != nullptr && easy != nullptr && added)
            curl_multi_remove_handle(multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy;
    CURLM* multi;
    bool added = false;
};

/** Only http and https, also for redirects: a server must not send the
    request to a local file or another protocol. */
bool restrictToWebProtocols(CURL* easy)
{
#if LIBCURL_VERSION_NUM >= 0x075500
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) ==
               CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS,
                            static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
}

bool configure(CURL* easy, const juce::String& address, const NoticeRequestLimits& limits,
               AnswerBuffer& answer, const juce::String& userAgent)
{
    const long stallSeconds = juce::jmax(1L, static_cast<long>((limits.stallTimeoutMs + 999) / 1000));
    return curl_easy_setopt(easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK && restrictToWebProtocols(easy) &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.stallTimeoutMs)) ==
               CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutMs)) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendToAnswer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer) == CURLE_OK;
}

/** The result of the finished transfer; an error when it has not finished. */
CURLcode resultOf(CURLM* multi)
{
    int remaining = 0;
    while (const auto* message = curl_multi_info_read(multi, &remaining))
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    return CURLE_ABORTED_BY_CALLBACK;
}
} // namespace

juce::MemoryBlock NoticeRequest::fetch(const juce::URL& url)
{
    if (!initialiseCurl())
        return {};

    // The same agent text as the framework's own requests.
    static const juce::String userAgent = juce::String("curl/") + curl_version_info(CURLVERSION_NOW)->version;

    AnswerBuffer answer;
    answer.limit = static_cast<size_t>(juce::jmax(0, limits.maximumAnswerBytes));

    Transfer transfer;
    if (transfer.easy == nullptr || transfer.multi == nullptr ||
        !configure(transfer.easy, url.toString(true), limits, answer, userAgent) ||
        curl_multi_add_handle(transfer.multi, transfer.easy) != CURLM_OK)
        return {};
    transfer.added = true;

    {
        const juce::ScopedLock sl(lock);
        if (cancelled)
            return {};
        inFlight = transfer.multi;
    }

    // libcurl enforces the time-outs; the poll wakes for data, for its own
    // timers and for cancel().
    int running = 1;
    bool failed = false;
    while (running > 0 && !isCancelled())
    {
        if (curl_multi_perform(transfer.multi, &running) != CURLM_OK)
        {
            failed = true;
            break;
        }
        if (running > 0 && curl_multi_poll(transfer.multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
        {
            failed = true;
            break;
        }
    }

    {
        const juce::ScopedLock sl(lock);
        inFlight = nullptr;
    }

    if (failed || running > 0 || isCancelled() || answer.tooLong || resultOf(transfer.multi) != CURLE_OK)
        return {};
    return std::move(answer.data);
}

void NoticeRequest::cancel()
{
    const juce::ScopedLock sl(lock);
    cancelled = true;
    if (inFlight != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(inFlight));
}

bool NoticeRequest::isCancelled() const
{
    const juce::ScopedLock sl(lock);
    return cancelled;
}
} // namespace tarvo
