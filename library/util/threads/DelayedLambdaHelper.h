#pragma once

#include <functional>
#include <juce_events/juce_events.h>

namespace tarvo
{
/** Runs a callable once from the message thread's timer and then deletes
    itself. Made by delayedLambda; nobody keeps a pointer to it. */
class DelayedLambdaHelper : public juce::Timer
{
public:
    DelayedLambdaHelper(std::function<void()> callable, int delayMs);
    ~DelayedLambdaHelper() override;

    void timerCallback() override;

private:
    std::function<void()> callable;

    JUCE_DECLARE_NON_COPYABLE(DelayedLambdaHelper)
};

/** Runs the callable once on the message thread after delayMs milliseconds,
    always from the timer: with a delay of 0 it still runs after this call
    has returned. */
void delayedLambda(std::function<void()> callable, int delayMs);
} // namespace tarvo
