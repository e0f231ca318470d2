#include "util/net/Download.h"

#include "util/net/GzipBody.h"
#include "util/net/MemoryAdvice.h"
#include "util/threads/CurrentThreadName.h"

#include <limits>

namespace tarvo
{
namespace
{
/** Bytes of one read, whatever the block size setting asks for. */
constexpr int largestRead = 128000;
constexpr int pauseStepMs = 500;
constexpr int redirectsFollowed = 5;
} // namespace

DownloadManager::Download::Download(DownloadManager& ownerToUse, const juce::URL& url,
                                    const juce::String& headers, int downloadId,
                                    CompletionCallback completion, ProgressCallback progress,
                                    bool isAsynchronous)
    : juce::Thread("DownloadManager::Download")
    , completionCallback(std::move(completion))
    , progressCallback(std::move(progress))
    , owner(ownerToUse)
    , extraHeaders(headers)
    , asynchronous(isAsynchronous)
{
    result.url = url;
    result.downloadId = downloadId;
}

DownloadManager::Download::~Download()
{
    requestStop();
    if (asynchronous)
    {
        // With the transfer cancelled the thread ends at once; should it take
        // longer than the manager allows, it is still waited for, as killing
        // it would leave its locks and memory behind.
        if (!waitForThreadToExit(owner.shutdownTimeout))
            waitForThreadToExit(-1);
    }
    masterReference.clear();
}

void DownloadManager::Download::requestStop()
{
    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> lock(streamLock);
        stopRequested = true;
        if (stream != nullptr)
            stream->cancel();
    }
    notify(); // ends a retry delay or a pause step
}

bool DownloadManager::Download::shouldStop() const
{
    return stopRequested || threadShouldExit();
}

void DownloadManager::Download::waitFor(int milliseconds)
{
    if (!shouldStop())
        wait(milliseconds);
}

void DownloadManager::Download::run()
{
    // Shows in debuggers and Linux's process lists as "DownloadManager".
    nameCurrentThread(getThreadName());

    runAttempts();

    if (!asynchronous || shouldStop())
        return;

    // The job holds only a weak reference: a download cancelled before it
    // runs calls nothing back.
    juce::MessageManager::callAsync(
        [download = self]
        {
            // The callable is called from a copy, and the result handed over
            // whole (the download goes right after): the callable may cancel
            // this download or destroy the manager, and a large body is not
            // held twice.
            if (auto* d = download.get(); d != nullptr && d->completionCallback)
            {
                const auto completion = d->completionCallback;
                completion(std::move(d->result));
            }
            if (auto* d = download.get())
                d->owner.downloadFinished(d);
        });
}

void DownloadManager::Download::runAttempts()
{
    for (int i = 0; i < owner.retryLimit + 1; ++i)
    {
        if (shouldStop())
            break;

        ++result.attempts;
        if (attempt())
            break;

        const auto delay = owner.retryDelay.load();
        if (delay > 0.0)
            waitFor(juce::roundToInt(delay * 1000.0));

        while (owner.pause && !shouldStop())
            waitFor(pauseStepMs);
    }
}

bool DownloadManager::Download::attempt()
{
    HttpRequest request;
    request.address = result.url.toString(true);
    request.postData = result.url.getPostDataAsMemoryBlock();
    request.post = !request.postData.isEmpty();
    request.extraHeaders = extraHeaders;
    request.connectTimeoutMs = owner.connectTimeout;
    request.maxRedirects = redirectsFollowed;

    HttpTransfer* transfer = nullptr;
    {
        const std::lock_guard<std::mutex> lock(streamLock);
        if (stopRequested)
            return false;
        stream = std::make_unique<HttpTransfer>(std::move(request));
        transfer = stream.get();
    }

    result.ok = false;
    if (!transfer->connect())
        return result.ok;

    result.httpCode = transfer->getStatusCode();
    result.responseHeaders = transfer->getResponseHeaders();

    result.ok = receiveBody(*transfer);
    if (result.ok && result.responseHeaders.getValue("Content-Encoding", {}).trim() == "gzip")
        result.ok = unpackGzip();
    return result.ok;
}

bool DownloadManager::Download::receiveBody(HttpTransfer& transfer)
{
    auto& data = result.data;
    data.reset();
    lastProgressBytes = 0;
    lastProgressTime = juce::Time::getMillisecondCounter();

    const auto total = transfer.getTotalLength();
    const auto limit = total >= 0 ? total : std::numeric_limits<juce::int64>::max();
    const auto maximum = owner.maximumDataBytes.load();
    juce::int64 sent = 0;
    bool ok = false;

    // A body announced larger than allowed is not fetched; one that is
    // allowed is read straight into a block of its size, so it costs its own
    // size and no more.
    if (total > maximum)
        return false;
    if (total > 0)
    {
        data.setSize(static_cast<size_t>(total));
        adviseLargeBuffer(data.getData(), data.getSize());
    }

    std::unique_ptr<char[]> buffer;
    if (total < 0)
        buffer.reset(new char[largestRead]);

    if (!transfer.isExhausted())
    {
        while (!shouldStop() && sent < limit)
        {
            const auto blockSize = juce::jlimit(1, largestRead, owner.downloadBlockSize.load());
            const auto wanted = static_cast<int>(std::min<juce::int64>(limit - sent, blockSize));
            char* destination = total >= 0 ? static_cast<char*>(data.getData()) + sent : buffer.get();
            const auto count = transfer.read(destination, wanted);

            if (owner.pause)
            {
                ok = false; // the bytes just read are dropped with the attempt
                break;
            }

            if (count > 0)
            {
                if (total < 0)
                {
                    if (sent + count > maximum)
                    {
                        ok = false;
                        break;
                    }
                    data.append(buffer.get(), static_cast<size_t>(count));
                }
                sent += count;
                ok = (transfer.isExhausted() || sent == limit) && result.httpCode == 200;
                reportProgress(sent, limit, false);
                if (transfer.isExhausted())
                    break;
            }
            else if (transfer.isExhausted())
            {
                ok = total < 0 && result.httpCode == 200;
                break;
            }
            else
            {
                ok = false;
                break;
            }
        }
    }

    if (total > 0 && sent < total)
        data.setSize(static_cast<size_t>(sent));
    reportProgress(sent, limit, true);
    return ok && !shouldStop();
}

bool DownloadManager::Download::unpackGzip()
{
    // A body that does not unpack whole fails the attempt and stays as it came.
    juce::MemoryBlock unpacked;
    if (!unpackGzipBody(result.data.getData(), result.data.getSize(), owner.maximumDataBytes.load(), unpacked,
                        [this] { return shouldStop(); }))
        return false;
    result.data = std::move(unpacked);
    return true;
}

void DownloadManager::Download::reportProgress(juce::int64 done, juce::int64 total, bool force)
{
    if (!progressCallback || !asynchronous)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const auto interval = static_cast<juce::uint32>(juce::jmax(0, owner.progressInterval.load()));
    if (!force && now - lastProgressTime < interval)
        return;

    const auto delta = done - lastProgressBytes;
    lastProgressBytes = done;
    lastProgressTime = now;
    if (delta <= 0)
        return;

    juce::MessageManager::callAsync(
        [download = self, done, total, delta]
        {
            if (auto* d = download.get())
            {
                const auto progress = d->progressCallback;
                progress(done, total, delta);
            }
        });
}
} // namespace tarvo
