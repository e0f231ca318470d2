/*
 * Runs a callable on the message thread and waits, passing a heap copy of it through the
 * framework's plain-pointer call.
 */
#include "util/threads/MainThreadCall.h"

#include <juce_events/juce_events.h>

namespace tarvo
{
namespace
{
void* callAndFree(void* context)
{
    // Takes ownership so the heap copy is freed once the call returns.
    std::unique_ptr<std::function<void()>> callable(static_cast<std::function<void()>*>(context));
    (*callable)();
    return nullptr;
}
} // namespace

void callOnMainThreadBlocking(std::function<void()> callable)
{
    auto* copy = new std::function<void()>(std::move(callable));
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(callAndFree, copy);
}
} // namespace tarvo
