#include "editor/StrandedInput.h"

namespace tarvo
{
std::unique_ptr<juce::Timer> keepInputFlowing()
{
    // The window procedure gets every message from the thread's own queue.
    return nullptr;
}
} // namespace tarvo
