// The Windows half of ClientMessageThread. Windows hosts drive a plug-in from
// their GUI thread and run its message loop there: JUCE's hidden message
// window belongs to the thread that made the first instance, and the host's
// loop dispatches its messages (a thread of our own would never receive
// them). So there is no worker here: the host's GUI thread is JUCE's message
// thread, and a host call from any other thread waits for the message-manager
// lock, which that thread hands over between two of its messages.

#include "vst2/ClientMessageThread.h"

namespace tarvo::vst2
{
class ClientMessageThread::Worker
{
};

ClientMessageThread::ClientMessageThread() = default;

ClientMessageThread::~ClientMessageThread()
{
    // The JUCE shutdown expects to run on the message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

bool ClientMessageThread::isRunning() const
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

void ClientMessageThread::wakeWorker(const std::shared_ptr<Shared>&) {}

//==============================================================================
ClientMessageThread::ScopedHostCall::ScopedHostCall(ClientMessageThread& o, HostCallKind, int timeoutMs)
    : owner(o)
{
    auto* messages = juce::MessageManager::getInstance();
    if (messages->isThisTheMessageThread())
    {
        held = true;
        return;
    }
    messageLock = std::make_unique<juce::MessageManager::Lock>();
    if (timeoutMs < 0)
    {
        messageLock->enter();
        held = true;
        return;
    }
    // The lock is only tried for: the GUI thread may itself be waiting for us.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!(held = messageLock->tryEnter()) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(1);
}

ClientMessageThread::ScopedHostCall::~ScopedHostCall()
{
    if (held && messageLock != nullptr)
        messageLock->exit();
}
} // namespace tarvo::vst2
