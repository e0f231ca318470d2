#pragma once

#include <functional>
#include <juce_events/juce_events.h>
#include <memory>
#include <thread>

namespace tarvo
{
/** One download that starts at once on its own thread ("AsyncDownload"),
    reads the whole resource and hands the bytes to a callable on the message
    thread. An http or https address is fetched with a GET (redirects
    followed); a local file address is read from the file, if it is a
    regular file. The owner keeps the object until the callable has run.

    The success flag tells whether the whole resource arrived: an answer that
    could not be opened, that broke off before its end or that is larger than
    its limit fails and delivers no bytes. The HTTP status is not examined:
    an error page arrives as the resource.

    The thread is no juce::Thread, which could not outlive the object: it
    shares with the object only what it reads and fills (Work). */
class AsyncDownload : public juce::AsyncUpdater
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
    /** Ends the transfer and waits at most 100 ms for the thread, which then
        normally ends at once. A thread still busy after that (a slow file
        read) is left to end by itself: it keeps what it uses and calls
        nothing back. A callback not yet delivered is dropped. */
    ~AsyncDownload() override;

    void handleAsyncUpdate() override;

private:
    struct Work;
    static void run(const std::shared_ptr<Work>& work);

    const Callback callback;
    // Shared with the thread, which may outlive this object.
    const std::shared_ptr<Work> work;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE(AsyncDownload)
};
} // namespace tarvo
