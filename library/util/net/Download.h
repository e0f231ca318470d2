#pragma once

#include "util/net/DownloadManager.h"
#include "util/net/HttpTransfer.h"

#include <memory>
#include <mutex>

namespace tarvo
{
/** One download of a DownloadManager: its attempts, on its own thread when
    queued or on the caller's for a blocking download. Made, started and
    destroyed on the message thread (a blocking one on its caller's). */
class DownloadManager::Download : public juce::Thread
{
public:
    Download(DownloadManager& owner, const juce::URL& url, const juce::String& extraHeaders, int downloadId,
             CompletionCallback completion, ProgressCallback progress, bool asynchronous);
    /** Ends the transfer, waits for the thread (never kills it) and drops the
        jobs already posted for this download. */
    ~Download() override;

    void run() override;

    /** The attempt loop: at most retryLimit + 1 attempts, each failed one
        followed by the retry delay and the wait while paused. */
    void runAttempts();

    /** Ends the running transfer and every wait; no further attempt starts. Any thread. */
    void requestStop();

    DownloadResult result;
    const CompletionCallback completionCallback;
    const ProgressCallback progressCallback;
    bool started = false; // message thread: the queue has started the thread
    bool counted = false; // message thread: counted in the manager's runningDownloads

private:
    bool attempt();
    bool receiveBody(HttpTransfer& stream);
    bool unpackGzip();
    void reportProgress(juce::int64 done, juce::int64 total, bool force);
    void waitFor(int milliseconds);
    bool shouldStop() const;

    std::mutex streamLock;                // guards stream and stopRequested against requestStop()
    std::unique_ptr<HttpTransfer> stream; // the current attempt's, replaced at each
    std::atomic<bool> stopRequested{false};

    DownloadManager& owner;
    const juce::String extraHeaders;
    const bool asynchronous;
    juce::uint32 lastProgressTime = 0;
    juce::int64 lastProgressBytes = 0;

    friend class juce::WeakReference<Download>;
    juce::WeakReference<Download>::Master masterReference;
    // Made here, on the creating thread: the download thread only copies it,
    // which is safe while the object lives (it outlives its thread).
    const juce::WeakReference<Download> self{this};

    JUCE_DECLARE_NON_COPYABLE(Download)
};
} // namespace tarvo
