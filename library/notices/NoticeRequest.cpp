#include "notices/NoticeRequest.h"

namespace tarvo
{
juce::String NoticeRequest::fetchText(const juce::URL& url)
{
    juce::WebInputStream request(url, false);
    request.withConnectionTimeout(limits.stallTimeoutMs);

    {
        const juce::ScopedLock sl(lock);
        if (cancelled)
            return {};
        stream = &request;
    }

    juce::MemoryOutputStream answer;
    const bool complete = request.connect(nullptr) && readAll(request, answer);

    {
        const juce::ScopedLock sl(lock);
        stream = nullptr;
    }

    if (! complete || isCancelled())
        return {};
    return juce::String::createStringFromData(answer.getData(), static_cast<int>(answer.getDataSize()));
}

bool NoticeRequest::readAll(juce::WebInputStream& request, juce::MemoryOutputStream& answer)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.totalTimeoutMs;
    char buffer[8192];

    // Each read returns at the latest after about a second without data, so
    // the deadline and a cancel are noticed promptly.
    while (! request.isExhausted())
    {
        if (isCancelled() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        const auto numRead = request.read(buffer, static_cast<int>(sizeof(buffer)));
        if (numRead <= 0)
            break;

        answer.write(buffer, static_cast<size_t>(numRead));
        if (answer.getDataSize() > static_cast<size_t>(limits.maximumAnswerBytes))
            return false;
    }

    return ! request.isError();
}

void NoticeRequest::cancel()
{
    const juce::ScopedLock sl(lock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

bool NoticeRequest::isCancelled() const
{
    const juce::ScopedLock sl(lock);
    return cancelled;
}
} // namespace tarvo
