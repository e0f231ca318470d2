#pragma once

#include "util/net/DownloadResult.h"

#include <atomic>
#include <functional>
#include <juce_events/juce_events.h>

namespace tarvo
{
/** A queue of HTTP downloads, a bounded number running at once, each on a
    thread of its own ("DownloadManager::Download"), with retries, progress
    reports and gzip transfer; every result and report is delivered on the
    message thread. blockingDownload runs the same attempts on the caller's
    thread instead.

    The queue, the limit and the callbacks belong to the message thread. The
    other settings may be changed at any time from the message thread;
    running downloads read them at their next use.

    An attempt succeeds only with the whole body and status 200; a gzip body
    must also unpack whole (gzip's magic, the end of its stream, and a
    trailer whose checksum and length match), or the attempt fails and keeps
    the body as it came.

    Destroying a download (cancelling it, or destroying the manager) ends its
    transfer at once and waits for its thread; no thread is ever killed and
    nothing is called back afterwards. */
class DownloadManager
{
public:
    using CompletionCallback = std::function<void(DownloadResult)>;
    /** Bytes so far, total bytes (the largest 64-bit value when not announced), bytes since the last report.
     */
    using ProgressCallback = std::function<void(juce::int64 done, juce::int64 total, juce::int64 delta)>;

    /** Unpacked gzip bodies, and bodies themselves, larger than this fail by default: 1 GiB. */
    static constexpr juce::int64 defaultMaximumDataBytes = juce::int64(1) << 30;

    DownloadManager(int connectTimeoutMs, int shutdownTimeoutMs);
    ~DownloadManager();

    /** Queues a download of the address, sent as POST when postData is not
        empty. The completion callable is required. Gives the download's
        identifier: 1 for the first, then counting up. Message thread. */
    int startAsyncDownload(const juce::String& address, const juce::String& postData,
                           CompletionCallback completion, ProgressCallback progress = {},
                           const juce::String& extraHeaders = {});
    int startAsyncDownload(const juce::URL& url, CompletionCallback completion,
                           ProgressCallback progress = {}, const juce::String& extraHeaders = {});

    /** Runs the download on the calling thread and gives its result; always
        asks for gzip transfer. Nothing is posted and no progress reported. */
    DownloadResult blockingDownload(const juce::String& address, const juce::String& postData,
                                    const juce::String& extraHeaders = {});
    DownloadResult blockingDownload(const juce::URL& url, const juce::String& extraHeaders = {});

    /** Removes the download, ending it if it runs; it calls nothing back.
        An identifier not in the queue changes nothing. Message thread. */
    void cancelDownload(int downloadId);
    /** Removes every download; the queue-finished callable is not called. Message thread. */
    void cancelAllDownloads();

    /** How many downloads may run at once; lowering it stops none. Message thread. */
    void setConcurrentDownloadLimit(int limit);
    /** Holds every download: a running attempt fails at its next read, and
        the next attempt waits until the pause is lifted. Any thread. */
    void setPause(bool shouldPause);

    void setRetryLimit(int retries) { retryLimit = retries; }
    void setRetryDelay(double seconds) { retryDelay = seconds; }
    /** On the framework's 0 to 10 scale; 5 is normal. */
    void setThreadPriority(int priority) { threadPriority = priority; }
    void setProgressInterval(int milliseconds) { progressInterval = milliseconds; }
    /** Bytes per read; above 128000 acts as 128000. */
    void setDownloadBlockSize(int bytes) { downloadBlockSize = bytes; }
    /** Whether queued downloads ask for gzip transfer (they do by default). */
    void setGzipDeflate(bool shouldAskForGzip) { gzipDeflate = shouldAskForGzip; }
    /** Called on the message thread when the last download has finished or been cancelled. */
    void setQueueFinishedCallback(std::function<void()> callback)
    {
        queueFinishedCallback = std::move(callback);
    }
    /** A body, or a gzip body once unpacked, above this many bytes fails the attempt. */
    void setMaximumDataSize(juce::int64 bytes) { maximumDataBytes = bytes; }

    /** Downloads in the queue, running or not. Message thread. */
    int getNumDownloads() const { return downloads.size(); }
    /** Downloads counted as running. Message thread. */
    int getNumRunningDownloads() const { return runningDownloads; }

    class Download;

private:
    void startQueuedDownloads();
    void downloadFinished(Download* download);
    void removeDownload(int index);
    static juce::String withGzipRequest(const juce::String& extraHeaders);

    int nextId = 0;
    const int connectTimeout;
    const int shutdownTimeout;
    // Read by the download threads: atomics, changed from the message thread.
    std::atomic<int> retryLimit{0};
    std::atomic<int> threadPriority{5};
    std::atomic<int> progressInterval{1000};
    std::atomic<int> downloadBlockSize{128000};
    std::atomic<double> retryDelay{0.0};
    std::atomic<bool> gzipDeflate{true};
    std::atomic<bool> pause{false};
    std::atomic<juce::int64> maximumDataBytes{defaultMaximumDataBytes};
    // Message thread only.
    int runningDownloads = 0;
    int maxDownloads = 100;
    juce::OwnedArray<Download> downloads;
    std::function<void()> queueFinishedCallback;

    friend class Download;
    JUCE_DECLARE_NON_COPYABLE(DownloadManager)
};
} // namespace tarvo
