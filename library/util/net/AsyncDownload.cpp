#include "util/net/AsyncDownload.h"

#include "util/net/HttpTransfer.h"
#include "util/net/MemoryAdvice.h"
#include "util/threads/CurrentThreadName.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace tarvo
{
namespace
{
constexpr int stopWaitMs = 100;
constexpr int readPieceBytes = 128 * 1024;
constexpr int redirectsFollowed = 5;
} // namespace

/** What the download's thread reads and fills, shared by the download and
    the thread: a thread that outlives its download still has it. */
struct AsyncDownload::Work
{
    Work(const juce::String& address, int connectTimeoutMs, const juce::String& extraHeaders,
         juce::int64 maximumBytes, AsyncDownload& download)
        : url(address)
        , connectTimeout(connectTimeoutMs)
        , headers(extraHeaders)
        , limit(juce::jlimit(juce::int64(0), maximumDataBytes, maximumBytes))
        , owner(&download)
    {
    }

    bool readLocalFile(juce::MemoryBlock& data);
    bool readFromNetwork(juce::MemoryBlock& data);
    bool isStopping();
    void finish(bool ok, juce::MemoryBlock data);

    const juce::URL url;
    const int connectTimeout;
    const juce::String headers;
    const juce::int64 limit;

    std::mutex lock; // guards everything below
    std::condition_variable ended;
    AsyncDownload* owner;             // null once the download is being destroyed
    HttpTransfer* transfer = nullptr; // the thread's, while it runs
    bool stopping = false;
    bool finished = false;
    bool success = false;
    juce::MemoryBlock data;
};

AsyncDownload::AsyncDownload(const juce::String& address, Callback callbackToUse, int connectTimeoutMs,
                             const juce::String& extraHeaders, juce::int64 maximumBytes)
    : callback(std::move(callbackToUse))
    , work(std::make_shared<Work>(address, connectTimeoutMs, extraHeaders, maximumBytes, *this))
{
    try
    {
        thread = std::thread([shared = work] { run(shared); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the download fails, as one without a network does.
        work->finish(false, {});
    }
}

AsyncDownload::~AsyncDownload()
{
    std::unique_lock<std::mutex> lock(work->lock);
    work->owner = nullptr; // from here on the thread calls nothing back
    work->stopping = true;
    if (work->transfer != nullptr)
        work->transfer->cancel();
    const bool ended =
        work->ended.wait_for(lock, std::chrono::milliseconds(stopWaitMs), [this] { return work->finished; });
    lock.unlock();

    if (thread.joinable())
    {
        // A finished thread has only its return left to make.
        if (ended)
            thread.join();
        else
            thread.detach();
    }
    cancelPendingUpdate();
}

void AsyncDownload::run(const std::shared_ptr<Work>& work)
{
    nameCurrentThread("AsyncDownload");
    juce::MemoryBlock data;
    const bool ok = work->url.isLocalFile() ? work->readLocalFile(data) : work->readFromNetwork(data);
    work->finish(ok, std::move(data));
}

void AsyncDownload::Work::finish(bool ok, juce::MemoryBlock bytes)
{
    const std::lock_guard<std::mutex> guard(lock);
    success = ok;
    if (ok)
        data = std::move(bytes);
    finished = true;
    if (owner != nullptr)
        owner->triggerAsyncUpdate();
    ended.notify_all();
}

bool AsyncDownload::Work::isStopping()
{
    const std::lock_guard<std::mutex> guard(lock);
    return stopping;
}

bool AsyncDownload::Work::readLocalFile(juce::MemoryBlock& bytes)
{
    // Only a regular file: a FIFO would block and a device never end.
    const auto file = url.getLocalFile();
    std::error_code error;
    const std::filesystem::path path(file.getFullPathName().toStdString());
    if (!std::filesystem::is_regular_file(path, error))
        return false;

    juce::FileInputStream input(file);
    if (!input.openedOk() || input.getTotalLength() > limit)
        return false;

    for (;;)
    {
        if (isStopping())
            return false;
        if (input.readIntoMemoryBlock(bytes, readPieceBytes) <= 0)
            break;
        if (static_cast<juce::int64>(bytes.getSize()) > limit)
            return false; // grew while being read
    }
    // A read error ends the stream early as well: only the end of the file counts.
    return input.isExhausted();
}

bool AsyncDownload::Work::readFromNetwork(juce::MemoryBlock& bytes)
{
    HttpRequest request;
    request.address = url.toString(true);
    request.connectTimeoutMs = connectTimeout;
    request.extraHeaders = headers;
    request.maxRedirects = redirectsFollowed;
    HttpTransfer own(std::move(request));
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return false;
        transfer = &own;
    }

    bool ok = own.connect();
    if (ok)
    {
        const auto total = own.getTotalLength();
        if (total > limit)
            ok = false;
        else if (total > 0)
        {
            bytes.ensureSize(static_cast<size_t>(total));
            adviseLargeBuffer(bytes.getData(), bytes.getSize());
        }
    }

    size_t size = 0;
    while (ok)
    {
        if (bytes.getSize() < size + readPieceBytes)
            bytes.setSize(size + readPieceBytes);
        const auto count = own.read(static_cast<char*>(bytes.getData()) + size, readPieceBytes);
        if (count <= 0)
        {
            // The end of the body, or a transfer that broke off (a dropped
            // connection, a body shorter than announced, a cancel).
            ok = own.isExhausted();
            break;
        }
        size += static_cast<size_t>(count);
        if (static_cast<juce::int64>(size) > limit)
            ok = false;
    }
    bytes.setSize(size);

    const std::lock_guard<std::mutex> guard(lock);
    transfer = nullptr;
    return ok;
}

void AsyncDownload::handleAsyncUpdate()
{
    juce::MemoryBlock data;
    bool success = false;
    {
        const std::lock_guard<std::mutex> lock(work->lock);
        data = work->data;
        success = work->success;
    }
    if (callback)
        callback(*this, std::move(data), success);
}
} // namespace tarvo
