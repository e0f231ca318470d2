#pragma once

#include "util/net/HttpTransfer.h"

#include <functional>
#include <juce_events/juce_events.h>
#include <memory>
#include <mutex>

namespace tarvo
{
/** One download that starts at once on its own thread ("AsyncDownload"),
    reads the whole resource and hands the bytes to a callable on the message
    thread. An http or https address is fetched with a GET (redirects
    followed); a local file address is read from the file, if it is a
    regular file. The owner keeps the object until the callable has run.

    The success flag tells whether the resource could be opened; the HTTP
    status is not examined. A resource larger than maximumDataBytes fails and
    delivers no bytes. */
class AsyncDownload : public juce::Thread, public juce::AsyncUpdater
{
public:
    /** Called with the download, a copy of its bytes and the success flag. */
    using Callback = std::function<void(AsyncDownload& download, juce::MemoryBlock data, bool success)>;

    static constexpr juce::int64 maximumDataBytes = juce::int64(1) << 30;

    /** connectTimeoutMs 0 leaves libcurl's default; extraHeaders are request
        header lines separated by "\n" (a "User-Agent:" line replaces the
        default agent); a resource larger than maximumBytes (at most
        maximumDataBytes) fails. Message thread. */
    AsyncDownload(const juce::String& address, Callback callback, int connectTimeoutMs = 0,
                  const juce::String& extraHeaders = {}, juce::int64 maximumBytes = maximumDataBytes);
    /** Ends the transfer and waits for the thread, which then stops at once
        (it is never killed); a callback not yet delivered is dropped. */
    ~AsyncDownload() override;

    void run() override;
    void handleAsyncUpdate() override;

private:
    bool readLocalFile();
    bool readFromNetwork();

    const juce::URL url;
    const Callback callback;
    const int connectTimeout;
    const juce::String headers;
    const juce::int64 limit;
    bool success = false;   // written by the thread before it triggers the update
    juce::MemoryBlock data; // likewise

    std::mutex transferLock;          // guards transfer and stopping against the destructor
    HttpTransfer* transfer = nullptr; // the thread's, while it runs
    bool stopping = false;

    JUCE_DECLARE_NON_COPYABLE(AsyncDownload)
};
} // namespace tarvo
