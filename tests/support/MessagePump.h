#pragma once

#include <functional>

namespace tarvo::test
{
/** Runs the message loop on the calling (message) thread until the condition
    holds or the time-out passes; returns the condition's last answer. */
bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMs = 2000);

/** Runs the message loop for the given time. */
void pumpMessagesFor(int milliseconds);
} // namespace tarvo::test
