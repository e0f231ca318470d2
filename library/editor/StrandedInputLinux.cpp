// JUCE's X11 declarations are only visible with this set before its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/StrandedInput.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
namespace
{
class StrandedEventsReader : public juce::Timer
{
public:
    StrandedEventsReader() { startTimer(intervalMs); }
    ~StrandedEventsReader() override { stopTimer(); }

private:
    /** How long a stranded event may wait at the most: below what a hand notices. */
    static constexpr int intervalMs = 40;

    void timerCallback() override
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = system != nullptr ? system->getDisplay() : nullptr;
        if (display == nullptr)
            return;
        auto* x = juce::X11Symbols::getInstance();
        int stranded = 0;
        {
            // Only what is already in Xlib's queue: no read, no round trip.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            stranded = x->xEventsQueued(display, QueuedAlready);
        }
        if (stranded > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
    }
};
} // namespace

std::unique_ptr<juce::Timer> keepInputFlowing()
{
    return std::make_unique<StrandedEventsReader>();
}
} // namespace tarvo
