#include "util/net/AsyncDownload.h"

#include "util/net/MemoryAdvice.h"
#include "util/threads/CurrentThreadName.h"

#include <filesystem>

namespace tarvo
{
namespace
{
constexpr int stopWaitMs = 100;
constexpr int readPieceBytes = 128 * 1024;
constexpr int redirectsFollowed = 5;
} // namespace

AsyncDownload::AsyncDownload(const juce::String& address, Callback callbackToUse, int connectTimeoutMs,
                             const juce::String& extraHeaders, juce::int64 maximumBytes)
    : juce::Thread("AsyncDownload")
    , url(address)
    , callback(std::move(callbackToUse))
    , connectTimeout(connectTimeoutMs)
    , headers(extraHeaders)
    , limit(juce::jlimit(juce::int64(0), maximumDataBytes, maximumBytes))
{
    startThread();
}

AsyncDownload::~AsyncDownload()
{
    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> lock(transferLock);
        stopping = true;
        if (transfer != nullptr)
            transfer->cancel();
    }
    // A cancelled transfer ends at once; a thread that takes longer is still
    // waited for rather than killed.
    if (!waitForThreadToExit(stopWaitMs))
        waitForThreadToExit(-1);
    cancelPendingUpdate();
}

void AsyncDownload::run()
{
    nameCurrentThread(getThreadName());
    success = url.isLocalFile() ? readLocalFile() : readFromNetwork();
    if (!success)
        data.reset();
    triggerAsyncUpdate();
}

bool AsyncDownload::readLocalFile()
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

    while (!threadShouldExit())
    {
        if (input.readIntoMemoryBlock(data, readPieceBytes) <= 0)
            break;
        if (static_cast<juce::int64>(data.getSize()) > limit)
            return false; // grew while being read
    }
    return true;
}

bool AsyncDownload::readFromNetwork()
{
    HttpRequest request;
    request.address = url.toString(true);
    request.connectTimeoutMs = connectTimeout;
    request.extraHeaders = headers;
    request.maxRedirects = redirectsFollowed;
    HttpTransfer own(std::move(request));
    {
        const std::lock_guard<std::mutex> lock(transferLock);
        if (stopping)
            return false;
        transfer = &own;
    }

    bool opened = own.connect();
    if (opened)
    {
        const auto total = own.getTotalLength();
        if (total > limit)
            opened = false;
        else if (total > 0)
        {
            data.ensureSize(static_cast<size_t>(total));
            adviseLargeBuffer(data.getData(), data.getSize());
        }
    }

    size_t size = 0;
    while (opened && !threadShouldExit())
    {
        if (data.getSize() < size + readPieceBytes)
            data.setSize(size + readPieceBytes);
        const auto count = own.read(static_cast<char*>(data.getData()) + size, readPieceBytes);
        if (count <= 0)
            break;
        size += static_cast<size_t>(count);
        if (static_cast<juce::int64>(size) > limit)
            opened = false;
    }
    data.setSize(size);

    const std::lock_guard<std::mutex> lock(transferLock);
    transfer = nullptr;
    return opened;
}

void AsyncDownload::handleAsyncUpdate()
{
    if (callback)
        callback(*this, data, success);
}
} // namespace tarvo
