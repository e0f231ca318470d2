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
        {
            const juce::ScopedLock loop(owner.loopLock);
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }
        started.signal();

        while (!threadShouldExit())
        {
            {
                const juce::ScopedLock loop(owner.loopLock);
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
                // Blocks until a message or window event arrives, then dispatches it.
                juce::dispatchNextMessageOnSystemQueue(false);
            }
            // A host call is waiting for the loop: let it have it first.
            while (owner.hostCallsWaiting.load() > 0 && !threadShouldExit())
                owner.hostCallsDone.wait(50);
        }
    }

private:
    ClientMessageThread& owner;
    juce::WaitableEvent started;
};

ClientMessageThread::ClientMessageThread()
{
    resume();
}

ClientMessageThread::~ClientMessageThread()
{
    worker.reset();
    // The JUCE shutdown below expects to run on the message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void ClientMessageThread::pause()
{
    if (pauseCount++ == 0)
        worker.reset();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void ClientMessageThread::resume()
{
    if (pauseCount > 0 && --pauseCount > 0)
        return;
    if (worker == nullptr)
        worker = std::make_unique<Worker>(*this);
}

bool ClientMessageThread::isRunning() const
{
    return worker != nullptr && worker->isThreadRunning();
}

//==============================================================================
ClientMessageThread::ScopedHostCall::ScopedHostCall(ClientMessageThread& o, int timeoutMs)
    : owner(o)
{
    if (owner.hostCallsWaiting++ == 0)
        owner.hostCallsDone.reset();
    // Our thread may be asleep in the event loop: one empty message wakes it.
    juce::MessageManager::callAsync([] {});

    if (timeoutMs < 0)
    {
        owner.loopLock.enter();
        held = true;
    }
    else
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        while (!(held = owner.loopLock.tryEnter()) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep(1);
    }

    if (held)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    else if (--owner.hostCallsWaiting == 0)
        owner.hostCallsDone.signal();
}

ClientMessageThread::ScopedHostCall::~ScopedHostCall()
{
    if (!held)
        return;
    owner.loopLock.exit();
    if (--owner.hostCallsWaiting == 0)
        owner.hostCallsDone.signal();
}
} // namespace tarvo::vst2
