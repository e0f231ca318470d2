#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** How long and how much one notice request may take. */
struct NoticeRequestLimits
{
    int stallTimeoutMs = 10000; // connecting, or no data for this long
    int totalTimeoutMs = 30000;
    int maximumAnswerBytes = 4 * 1024 * 1024;
};

/** One HTTP GET of a small document for the online checks, read whole as
    text on a worker thread, that the owner can cancel from another thread.

    The request is bounded so that an editor waiting for its checker never
    waits long: connecting, and any stall of 10 s, end it; so do 30 s in all,
    an answer above 4 MiB, and cancel(). Every failure gives the empty text,
    just as no connection does; the HTTP status is not examined. */
class NoticeRequest
{
public:
    explicit NoticeRequest(NoticeRequestLimits limitsToUse = NoticeRequestLimits()) : limits(limitsToUse) {}
    NoticeRequest(const NoticeRequest&) = delete;
    NoticeRequest& operator=(const NoticeRequest&) = delete;

    /** Fetches the whole answer (parameters go into the address). Worker thread. */
    juce::String fetchText(const juce::URL& url);

    /** Ends a request in flight and makes every later fetch fail at once. Any thread. */
    void cancel();

private:
    bool readAll(juce::WebInputStream& stream, juce::MemoryOutputStream& answer);
    bool isCancelled() const;

    const NoticeRequestLimits limits;

    juce::CriticalSection lock;              // guards stream and cancelled
    juce::WebInputStream* stream = nullptr; // the request in flight, owned by fetchText
    bool cancelled = false;
};
} // namespace tarvo
