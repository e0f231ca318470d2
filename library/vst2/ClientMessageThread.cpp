#include "vst2/ClientMessageThread.h"

namespace juce
{
// JUCE's Linux event loop step; true when something was dispatched.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tarvo::vst2
{
class ClientMessageThread::Worker : public juce::Thread
{
public:
    explicit Worker(ClientMessageThread& o)
        : juce::Thread("Plugin messages")
        , owner(o)
    {
        startThread(juce::Thread::Priority::normal);
        started.wait(10000);
    }

    ~Worker() override
    {
        signalThreadShouldExit();
        // Wakes the blocking wait in the event loop so the thread sees the request.
        juce::MessageManager::callAsync([] {});
        stopThread(5000);
    }

    void run() override
    {
        const std::function<bool()> stopping = [this] { return threadShouldExit(); };
        if (owner.shared->role.takeForLoop(stopping))
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            owner.shared->role.releaseFromLoop();
        }
        started.signal();

        while (owner.shared->role.takeForLoop(stopping))
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            // Blocks until a message or window event arrives, then dispatches it.
            juce::dispatchNextMessageOnSystemQueue(false);
            owner.shared->role.releaseFromLoop();
        }
    }

private:
    ClientMessageThread& owner;
    juce::WaitableEvent started;
};

ClientMessageThread::ClientMessageThread()
    : worker(std::make_unique<Worker>(*this))
{
}

ClientMessageThread::~ClientMessageThread()
{
    worker.reset();
    // The JUCE shutdown below expects to run on the message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

bool ClientMessageThread::isRunning() const
{
    return worker != nullptr && worker->isThreadRunning();
}

void ClientMessageThread::wakeWorker(const std::shared_ptr<Shared>& shared)
{
    if (shared->wakePending.exchange(true))
        return;
    juce::MessageManager::callAsync(
        [weak = std::weak_ptr<Shared>(shared)]
        {
            const auto alive = weak.lock();
            if (alive == nullptr)
                return;
            alive->wakePending = false;
            // Run by whichever loop our thread is in: inside a modal dialog's
            // loop this is where waiting program and state calls come in.
            alive->role.lendToWaitingCalls();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        });
}

//==============================================================================
ClientMessageThread::ScopedHostCall::ScopedHostCall(ClientMessageThread& o, HostCallKind kind, int timeoutMs)
    : owner(o)
{
    // Our thread may be asleep in the event loop or busy in a nested one.
    held = owner.shared->role.take(kind, timeoutMs, [this] { wakeWorker(owner.shared); });
    if (held)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

ClientMessageThread::ScopedHostCall::~ScopedHostCall()
{
    if (held)
        owner.shared->role.release();
}
} // namespace tarvo::vst2
