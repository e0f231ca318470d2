#pragma once

#include <atomic>
#include <juce_events/juce_events.h>

namespace tarvo::vst2
{
/** Inside a host nothing runs JUCE's message loop unless we do. While a
    plug-in instance exists, this thread of our own is JUCE's message thread,
    so timers, async calls, parameter listeners and open editors work whether
    the host sends idle calls often, rarely or never. Shared by all instances
    of the process (hold it with a juce::SharedResourcePointer).

    The host's editor calls (open, close, size, keys) must build and destroy
    components on the message thread and answer at once: they borrow the
    message-thread role with a ScopedHostCall. Our thread then parks between
    two messages, the calling thread becomes JUCE's message thread for the
    call, and our thread takes over again when it ends. `loopLock` makes the
    two exclusive: JUCE's GUI state is only ever touched by its holder.

    pause() and resume() stop our thread and start it again, handing the role
    to the caller for as long as it is stopped. */
class ClientMessageThread
{
public:
    ClientMessageThread();
    ~ClientMessageThread();

    /** Stops our thread and makes the calling thread JUCE's message thread. */
    void pause();
    /** Makes our thread JUCE's message thread again. */
    void resume();

    bool isRunning() const;

    /** Lends the message-thread role to the calling thread for its lifetime. */
    class ScopedHostCall
    {
    public:
        /** Waits for our thread to finish the message it is dispatching. With
            a time limit (ms), gives up when our thread stays busy that long,
            for example while a modal dialog runs its own loop. */
        explicit ScopedHostCall(ClientMessageThread& owner, int timeoutMs = -1);
        ~ScopedHostCall();

        bool isHeld() const noexcept { return held; }

    private:
        ClientMessageThread& owner;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE(ScopedHostCall)
    };

private:
    class Worker;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<Worker> worker;
    int pauseCount = 0; // guarded by the callers' thread: pause/resume come from the host's GUI thread

    juce::CriticalSection loopLock;          // held while JUCE's loop or a host call runs
    std::atomic<int> hostCallsWaiting{0};    // host calls that want loopLock; our thread yields to them
    juce::WaitableEvent hostCallsDone{true}; // manual reset; signalled when none is waiting

    JUCE_DECLARE_NON_COPYABLE(ClientMessageThread)
};
} // namespace tarvo::vst2
