#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo
{
/** What one HTTP transfer asks for, and how long it may take. */
struct HttpRequest
{
    /** An http or https address; any other scheme fails without a request. */
    juce::String address;
    /** POST with this body when set, GET otherwise. */
    bool post = false;
    juce::MemoryBlock postData;
    /** Extra request header lines, separated by "\n" ("\r\n" works too). */
    juce::String extraHeaders;
    /** Time to look up the name and connect, and to wait without any byte
        arriving, before the transfer fails; 0 leaves libcurl's connect
        default and never gives up on a stalled answer (only cancel() ends it
        then). */
    int connectTimeoutMs = 0;
    /** Longest time for the whole transfer; 0 for none. */
    int totalTimeoutMs = 0;
    /** Redirects followed, each only to http or https; more fail the transfer. */
    int maxRedirects = 5;
};

/** The library's one HTTP client: one request, its answer's status and
    headers, and its body read in pieces into the caller's buffer.

    It drives libcurl on the calling thread (WinINet on Windows), so that
    cancel() from any other thread ends it at once (a blocked connect or read
    included), where the framework's URL streams only notice it at their next
    one-second poll.
    The body is not decoded: an answer sent gzip-encoded is read as it came.
    At most one piece of libcurl's receive buffer is held between reads; a
    caller that stops reading holds the server back instead.

    connect(), read() and the getters are called on one thread; cancel() on
    any. */
class HttpTransfer
{
public:
    explicit HttpTransfer(HttpRequest request);
    ~HttpTransfer();

    /** Sends the request and waits until the answer's body begins, or ends
        when it has none. False when no answer came: no connection, a refused
        address, too many redirects, a time-out or a cancel. */
    bool connect();

    /** The status code of the answer (after redirects); 0 before one came. */
    int getStatusCode() const noexcept { return statusCode; }
    /** The answer's headers; a name sent twice holds the values joined by ",". */
    const juce::StringPairArray& getResponseHeaders() const noexcept { return responseHeaders; }
    /** The body's length as the answer announced it; -1 when it did not. */
    juce::int64 getTotalLength() const noexcept { return totalLength; }

    /** Reads at most maxBytes of the body into buffer, waiting until some
        arrive. Gives the number of bytes; 0 at the end of the body or on a
        failure, which isExhausted() tells apart. */
    int read(void* buffer, int maxBytes);

    /** True once the whole body has been read and the transfer ended well. */
    bool isExhausted() const noexcept { return finished && succeeded && pendingRead == pending.size(); }

    /** True once the transfer ended with an error, a time-out or a cancel. */
    bool hasFailed() const noexcept { return finished && !succeeded; }

    /** Ends the transfer promptly and makes every later call fail. Any thread. */
    void cancel();

private:
    void finish(bool ok);
    bool isCancelled() const;

    HttpRequest request;

#ifdef _WIN32
    // WinINet's half (HttpTransferWindows.cpp): the handles, the event that
    // cancel() sets to end a waiting call, and the timer of the whole transfer.
    struct Handles;
    bool sendFollowingRedirects();
    bool readHeaders();
    void endOfBody();
    void closeHandles();

    std::unique_ptr<Handles> handles; // the handles used by the connecting thread only
    juce::int64 bodyRead = 0;
#else
    bool setUp();
    bool step();
    size_t receiveBody(const char* data, size_t size);
    void receiveHeaderLine(const char* data, size_t size);

    static size_t bodyCallback(char* data, size_t size, size_t count, void* self);
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);

    void* easy = nullptr;        // CURL*, owned
    void* multi = nullptr;       // CURLM*, owned; also read by cancel() under cancelLock
    void* headerList = nullptr;  // curl_slist*, owned
    std::vector<char> errorText; // libcurl's message of a failure, for debugging
#endif

    mutable std::mutex cancelLock; // guards cancelled and the multi handle's use by cancel()
    bool cancelled = false;

    bool connected = false;
    bool bodyStarted = false;
    bool receivePaused = false;
    bool finished = false;
    bool succeeded = false;
    bool partialBody = false; // ended before the announced length

    int statusCode = 0;
    juce::StringPairArray responseHeaders;
    juce::int64 totalLength = -1;

    // The reader's buffer during read(), and what did not fit in it.
    char* target = nullptr;
    size_t targetSpace = 0;
    size_t targetFilled = 0;
    std::vector<char> pending;
    size_t pendingRead = 0;

    JUCE_DECLARE_NON_COPYABLE(HttpTransfer)
};
} // namespace tarvo
