/*
 * Queues downloads in the order they are added and runs each on its own thread, at most
 * maxDownloads at a time. A download leaves the list when its completion job calls
 * downloadFinished() or when it is cancelled. Each removal lowers the running count and starts
 * waiting downloads, and an emptied list calls queueFinishedCallback. blockingDownload() bypasses
 * the queue and runs the attempts on the caller's thread.
 */
#include "util/net/DownloadManager.h"

#include "util/net/Download.h"

#include <limits>

namespace tarvo
{
namespace
{
/** The framework's old 0 to 10 priority scale on its present steps. */
juce::Thread::Priority priorityFromScale(int priority)
{
    // Scale 5 maps to normal; 0 and below map to background, and 9 and above to highest.
    if (priority <= 1)
        return juce::Thread::Priority::background;
    if (priority <= 4)
        return juce::Thread::Priority::low;
    if (priority <= 6)
        return juce::Thread::Priority::normal;
    if (priority <= 8)
        return juce::Thread::Priority::high;
    return juce::Thread::Priority::highest;
}
} // namespace

DownloadManager::DownloadManager(int connectTimeoutMs, int shutdownTimeoutMs)
    : connectTimeout(connectTimeoutMs)
    , shutdownTimeout(shutdownTimeoutMs)
{
}

DownloadManager::~DownloadManager()
{
    cancelAllDownloads();
}

juce::String DownloadManager::withGzipRequest(const juce::String& extraHeaders)
{
    auto lines = juce::StringArray::fromTokens(extraHeaders, "\n", "");
    lines.add("Accept-Encoding: gzip");
    return lines.joinIntoString("\n");
}

int DownloadManager::startAsyncDownload(const juce::String& address, const juce::String& postData,
                                        CompletionCallback completion, ProgressCallback progress,
                                        const juce::String& extraHeaders)
{
    return startAsyncDownload(juce::URL(address).withPOSTData(postData), std::move(completion),
                              std::move(progress), extraHeaders);
}

int DownloadManager::startAsyncDownload(const juce::URL& url, CompletionCallback completion,
                                        ProgressCallback progress, const juce::String& extraHeaders)
{
    // Counted up and never reused until the 32-bit range is used up.
    nextId = nextId == std::numeric_limits<int>::max() ? 1 : nextId + 1;
    // The gzip request is added only when gzipDeflate is set; the Download unpacks such a body
    // before the completion sees it.
    const auto headers = gzipDeflate ? withGzipRequest(extraHeaders) : extraHeaders;
    downloads.add(
        new Download(*this, url, headers, nextId, std::move(completion), std::move(progress), true));
    startQueuedDownloads();
    return nextId;
}

DownloadResult DownloadManager::blockingDownload(const juce::String& address, const juce::String& postData,
                                                 const juce::String& extraHeaders)
{
    return blockingDownload(juce::URL(address).withPOSTData(postData), extraHeaders);
}

DownloadResult DownloadManager::blockingDownload(const juce::URL& url, const juce::String& extraHeaders)
{
    // Id 0, no callbacks and not asynchronous, so no progress is posted and its destructor waits
    // on no thread; gzip is always requested here.
    Download download(*this, url, withGzipRequest(extraHeaders), 0, {}, {}, false);
    download.runAttempts();
    return std::move(download.result);
}

void DownloadManager::startQueuedDownloads()
{
    for (auto* download : downloads)
    {
        // A limit of 0 or below starts nothing; a lower limit never stops downloads already
        // running.
        if (runningDownloads >= maxDownloads)
            break;
        if (download->started)
            continue;
        download->started = true;
        download->counted = true;
        ++runningDownloads;
        download->startThread(priorityFromScale(threadPriority));
    }
}

void DownloadManager::removeDownload(int index)
{
    // A download leaves the running count once, when it goes: also when its
    // thread has ended but its completion has not been delivered yet.
    if (downloads[index]->counted)
        --runningDownloads;
    downloads.remove(index);
    // The count drops before this call, so the freed slot is filled at once.
    startQueuedDownloads();
    // Fires on a cancel as well as on a completion, whenever the list becomes empty.
    if (downloads.isEmpty() && queueFinishedCallback)
        queueFinishedCallback();
}

void DownloadManager::downloadFinished(Download* download)
{
    const auto index = downloads.indexOf(download);
    if (index >= 0)
        removeDownload(index);
}

void DownloadManager::cancelDownload(int downloadId)
{
    // Only the first match is removed; an unknown id changes nothing.
    for (int i = downloads.size(); --i >= 0;)
        if (downloads[i]->result.downloadId == downloadId)
        {
            removeDownload(i);
            return;
        }
}

void DownloadManager::cancelAllDownloads()
{
    // Reset all at once rather than per removal; unlike removeDownload, this starts nothing and
    // calls no queueFinishedCallback.
    runningDownloads = 0;
    // Every transfer is ended first, so the threads stop side by side.
    for (auto* download : downloads)
        download->requestStop();
    downloads.clear(true);
}

void DownloadManager::setConcurrentDownloadLimit(int limit)
{
    maxDownloads = limit;
    // A raised limit starts waiting downloads at once.
    startQueuedDownloads();
}

void DownloadManager::setPause(bool shouldPause)
{
    // Download threads check this between reads: a body being read is dropped, and the retry loop
    // waits in 500 ms steps until it is cleared.
    pause = shouldPause;
}
} // namespace tarvo
