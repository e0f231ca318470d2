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
    Worker() : juce::Thread("Plugin messages")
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
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            juce::dispatchNextMessageOnSystemQueue(false);
    }

private:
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
        worker = std::make_unique<Worker>();
}

bool ClientMessageThread::isRunning() const
{
    return worker != nullptr && worker->isThreadRunning();
}
} // namespace tarvo::vst2
