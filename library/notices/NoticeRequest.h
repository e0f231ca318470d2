#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
class HttpTransfer;

/** How long and how much one notice request may take. */
struct NoticeRequestLimits
{
    int stallTimeoutMs = 10000; // connecting, or no data at all for this long
    int totalTimeoutMs = 30000;
    int maximumAnswerBytes = 4 * 1024 * 1024;
};

/** One HTTP GET of a small document for the online checks, read whole on a
    worker thread, that the owner can cancel from another thread.

    The request is bounded so that an editor waiting for its checker never
    waits long: by default a connection or stall of 10 s ends it, so do 30 s
    in all and an answer above 4 MiB, and cancel() ends it at once. Only http
    and https are spoken, also when the server redirects (at most 5 times).
    Every failure gives no bytes, just as no connection does; the HTTP
    status is not examined.

    It runs on the library's HTTP transfer, which a cancel ends at once, so a
    closing editor never waits for a request. */
class NoticeRequest
{
public:
    explicit NoticeRequest(NoticeRequestLimits limitsToUse = NoticeRequestLimits())
        : limits(limitsToUse)
    {
    }
    NoticeRequest(const NoticeRequest&) = delete;
    NoticeRequest& operator=(const NoticeRequest&) = delete;

    /** Fetches the whole answer as it arrived (parameters go into the address).
        Worker thread. */
    juce::MemoryBlock fetch(const juce::URL& url);

    /** Ends a request in flight and makes every later fetch fail at once. Any thread. */
    void cancel();

private:
    const NoticeRequestLimits limits;

    juce::CriticalSection lock;       // guards inFlight and cancelled
    HttpTransfer* inFlight = nullptr; // the running fetch's transfer, owned by fetch()
    bool cancelled = false;
};
} // namespace tarvo
