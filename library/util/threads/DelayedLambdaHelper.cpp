#include "util/threads/DelayedLambdaHelper.h"

namespace tarvo
{
DelayedLambdaHelper::DelayedLambdaHelper(std::function<void()> callableToRun, int delayMs)
    : callable(std::move(callableToRun))
{
    startTimer(delayMs);
}

DelayedLambdaHelper::~DelayedLambdaHelper()
{
    stopTimer();
}

void DelayedLambdaHelper::timerCallback()
{
    // Stopped first so that a callable that pumps messages cannot re-enter.
    stopTimer();
    callable();
    delete this;
}

void delayedLambda(std::function<void()> callable, int delayMs)
{
    new DelayedLambdaHelper(std::move(callable), delayMs);
}
} // namespace tarvo
