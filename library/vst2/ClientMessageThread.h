#pragma once

#include <juce_events/juce_events.h>

namespace tarvo::vst2
{
/** Inside a host nothing runs JUCE's message loop unless we do. While a
    plug-in instance exists, this thread of our own is JUCE's message thread,
    so timers, async calls and parameter listeners work with no editor open.
    Shared by all instances of the process (hold it with a
    juce::SharedResourcePointer). An editor can hand the message loop to the
    host's GUI thread with pause() and take it back with resume(). */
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

private:
    class Worker;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<Worker> worker;
    int pauseCount = 0; // guarded by the callers' thread: pause/resume come from the host's GUI thread

    JUCE_DECLARE_NON_COPYABLE(ClientMessageThread)
};
} // namespace tarvo::vst2
