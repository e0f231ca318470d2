#pragma once

#include "vst2/MessageThreadRole.h"

#include <atomic>
#include <juce_events/juce_events.h>

namespace tarvo::vst2
{
/** Inside a Linux host nothing runs JUCE's message loop unless we do. While a
    plug-in instance exists, this thread of our own is JUCE's message thread,
    so timers, async calls, parameter listeners and open editors work whether
    the host sends idle calls often, rarely or never. Shared by all instances
    of the process (hold it with a juce::SharedResourcePointer).

    Host calls that touch the editor, the program list or the state must not
    overlap our thread's messages and must answer at once: they borrow the
    message-thread role with a ScopedHostCall. Our thread then gives the role
    up between two messages (editor calls), or also from inside a message
    that runs a nested loop such as a modal dialog (program and state calls);
    the calling thread becomes JUCE's message thread for the call, and our
    thread takes over again when it ends.

    On Windows the host's GUI thread runs the loop (ClientMessageThreadWindows.cpp). */
class ClientMessageThread
{
public:
    ClientMessageThread();
    ~ClientMessageThread();

    bool isRunning() const;

    /** Lends the message-thread role to the calling thread for its lifetime. */
    class ScopedHostCall
    {
    public:
        /** Waits for the role. With a time limit (ms), gives up when our
            thread keeps it that long, for example while a modal dialog runs
            its own loop and the call is an editor call. */
        explicit ScopedHostCall(ClientMessageThread& owner, HostCallKind kind = HostCallKind::editor,
                                int timeoutMs = -1);
        ~ScopedHostCall();

        bool isHeld() const noexcept { return held; }

    private:
        ClientMessageThread& owner;
        bool held = false;
#ifdef _WIN32
        // Held while a call from another thread than the host's GUI thread runs.
        std::unique_ptr<juce::MessageManager::Lock> messageLock;
#endif

        JUCE_DECLARE_NON_COPYABLE(ScopedHostCall)
    };

private:
    class Worker;

    /** The role, shared with the messages that wake our thread: one of them
        may still be queued when this object is gone. */
    struct Shared
    {
        MessageThreadRole role;
        std::atomic<bool> wakePending{false}; // set by host calls, cleared by the message they post
    };

    /** Makes our thread look at the role soon, even while it waits for events
        or runs a nested loop. At most one such message is queued. */
    static void wakeWorker(const std::shared_ptr<Shared>& shared);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE(ClientMessageThread)
};
} // namespace tarvo::vst2
