/*
 * Names the calling thread, cut to the 15 characters Linux keeps.
 */
#include "util/threads/CurrentThreadName.h"

namespace tarvo
{
void nameCurrentThread(const juce::String& name)
{
    juce::Thread::setCurrentThreadName(name.substring(0, 15));
}
} // namespace tarvo
