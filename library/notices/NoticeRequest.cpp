/*
 * Runs one bounded GET for the online checks, reading the answer in 16 KiB pieces. The live
 * transfer is published under the lock, so that cancel() on another thread can end it. A cancel
 * that comes before fetch registers its transfer makes that fetch return empty without connecting.
 */
#include "notices/NoticeRequest.h"

#include "util/net/HttpTransfer.h"

namespace tarvo
{
namespace
{
constexpr int redirectsFollowed = 5;
constexpr int readPieceBytes = 16 * 1024;
} // namespace

juce::MemoryBlock NoticeRequest::fetch(const juce::URL& url)
{
    HttpRequest request;
    request.address = url.toString(true);
    request.connectTimeoutMs = limits.stallTimeoutMs;
    request.totalTimeoutMs = limits.totalTimeoutMs;
    request.maxRedirects = redirectsFollowed;
    HttpTransfer transfer(std::move(request));

    {
        const juce::ScopedLock sl(lock);
        // The flag is tested under the same lock as the registration, so a cancel cannot slip in
        // between the two.
        if (cancelled)
            return {};
        inFlight = &transfer;
    }

    juce::MemoryBlock answer;
    const auto limit = static_cast<size_t>(juce::jmax(0, limits.maximumAnswerBytes));
    bool ok = transfer.connect();
    char piece[readPieceBytes];
    while (ok)
    {
        const auto count = transfer.read(piece, readPieceBytes);
        if (count <= 0)
        {
            // A read of zero or fewer bytes counts as success only when the transfer reports
            // itself exhausted.
            ok = transfer.isExhausted();
            break;
        }
        // The limit is tested before appending, so an answer of exactly maximumAnswerBytes is kept
        // and one byte more fails.
        if (answer.getSize() + static_cast<size_t>(count) > limit)
        {
            ok = false;
            break;
        }
        answer.append(piece, static_cast<size_t>(count));
    }

    {
        const juce::ScopedLock sl(lock);
        // The pointer is cleared before the transfer goes out of scope, so cancel() never reaches
        // a destroyed transfer.
        inFlight = nullptr;
    }
    return ok ? answer : juce::MemoryBlock();
}

void NoticeRequest::cancel()
{
    const juce::ScopedLock sl(lock);
    cancelled = true;
    if (inFlight != nullptr)
        inFlight->cancel();
}
} // namespace tarvo
