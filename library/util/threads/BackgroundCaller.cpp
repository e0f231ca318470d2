#include "util/threads/BackgroundCaller.h"

namespace tarvo
{
BackgroundCaller::BackgroundCaller(std::function<void()> callableToRun)
    : juce::Thread("BackgroundCaller")
    , callable(std::move(callableToRun))
{
}

BackgroundCaller::~BackgroundCaller()
{
    // The thread has normally ended before the async update deletes us.
    stopThread(1000);
    cancelPendingUpdate();
}

void BackgroundCaller::run()
{
    callable();
    triggerAsyncUpdate();
}

void BackgroundCaller::handleAsyncUpdate()
{
    delete this;
}

void callInBackground(std::function<void()> callable)
{
    auto* caller = new BackgroundCaller(std::move(callable));
    caller->startThread();
}
} // namespace tarvo
