/*
 * Drives the JUCE message loop on the calling thread, either for a fixed time or in 2 ms slices
 * until a condition holds or a millisecond deadline passes, when the condition is asked once more.
 */
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

namespace tarvo::test
{
bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

void pumpMessagesFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace tarvo::test
