#pragma once

#include <functional>
#include <juce_events/juce_events.h>

namespace tarvo
{
/** Runs a callable once on a thread of its own and deletes itself on the
    message thread when the callable has returned. Made by callInBackground;
    nobody keeps a pointer to it. */
class BackgroundCaller : public juce::Thread, public juce::AsyncUpdater
{
public:
    explicit BackgroundCaller(std::function<void()> callable);
    ~BackgroundCaller() override;

    void run() override;
    void handleAsyncUpdate() override;

private:
    std::function<void()> callable;

    JUCE_DECLARE_NON_COPYABLE(BackgroundCaller)
};

/** Runs the callable once on a new thread ("BackgroundCaller") and returns at
    once. The thread's object is released on the message thread afterwards,
    so the message loop must be running. */
void callInBackground(std::function<void()> callable);
} // namespace tarvo
