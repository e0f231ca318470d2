#include "vst2/MessageThreadRole.h"

namespace tarvo::vst2
{
namespace
{
const std::thread::id noThread{};
} // namespace

bool MessageThreadRole::takeForLoop(const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(mutex);
    loopWaiting = true;
    // Woken by every change; the time limit only lets stop() be seen.
    while ((holder != noThread || waitingAhead > 0) && !stop())
        changed.wait_for(lock, std::chrono::milliseconds(50));
    loopWaiting = false;
    // Calls that came while we waited are next in line.
    moveWaitersAhead();
    if (stop())
        return false;

    holder = std::this_thread::get_id();
    depth = 1;
    return true;
}

void MessageThreadRole::moveWaitersAhead()
{
    ++loopTurns;
    waitingAhead += waitingBehind;
    waitingAheadForState += waitingBehindForState;
    waitingBehind = 0;
    waitingBehindForState = 0;
    changed.notify_all();
}

void MessageThreadRole::releaseFromLoop()
{
    const std::lock_guard<std::mutex> lock(mutex);
    holder = noThread;
    depth = 0;
    changed.notify_all();
}

void MessageThreadRole::lendToWaitingCalls()
{
    std::unique_lock<std::mutex> lock(mutex);
    // All waiting calls are ahead while our thread holds the role.
    if (holder != std::this_thread::get_id() || waitingAheadForState == 0)
        return;

    const auto ownDepth = depth;
    holder = noThread;
    depth = 0;
    lent = true;
    changed.notify_all();

    // Calls that come meanwhile wait for the next lend or the end of the message.
    changed.wait(lock, [this] { return waitingAheadForState == 0 && holder == noThread; });
    holder = std::this_thread::get_id();
    depth = ownDepth;
    lent = false;
    moveWaitersAhead();
}

bool MessageThreadRole::isFreeFor(const Waiter& waiter) const noexcept
{
    // While lent, our thread is in the middle of a message: only calls that
    // may run wherever a message runs come in.
    return holder == noThread && waiter.isAhead(loopTurns) &&
           (!lent || waiter.kind == HostCallKind::programsAndState);
}

void MessageThreadRole::addWaiter(const Waiter& waiter, int change)
{
    const bool forState = waiter.kind == HostCallKind::programsAndState;
    if (waiter.isAhead(loopTurns))
    {
        waitingAhead += change;
        waitingAheadForState += forState ? change : 0;
    }
    else
    {
        waitingBehind += change;
        waitingBehindForState += forState ? change : 0;
    }
}

bool MessageThreadRole::take(HostCallKind kind, int timeoutMs, const std::function<void()>& wakeHolder)
{
    const auto self = std::this_thread::get_id();
    Waiter waiter{kind, false, 0};
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (holder == self)
        {
            ++depth;
            return true;
        }
        waiter = {kind, loopWaiting || lent, loopTurns};
        addWaiter(waiter, 1);
    }

    wakeHolder();

    std::unique_lock<std::mutex> lock(mutex);
    const auto free = [this, &waiter] { return isFreeFor(waiter); };
    bool taken = true;
    if (timeoutMs < 0)
        changed.wait(lock, free);
    else
        taken = changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), free);

    addWaiter(waiter, -1);
    if (taken)
    {
        holder = self;
        depth = 1;
    }
    // Our thread may be waiting for no call to be ahead of it any more.
    changed.notify_all();
    return taken;
}

void MessageThreadRole::release()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (holder != std::this_thread::get_id() || --depth > 0)
        return;
    holder = noThread;
    changed.notify_all();
}
} // namespace tarvo::vst2
