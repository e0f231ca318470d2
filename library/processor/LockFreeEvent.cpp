#include "processor/LockFreeEvent.h"

#include <cerrno>

namespace tarvo
{
LockFreeEvent::LockFreeEvent() noexcept
{
    sem_init(&semaphore, 0, 0);
}

LockFreeEvent::~LockFreeEvent()
{
    sem_destroy(&semaphore);
}

void LockFreeEvent::signal() noexcept
{
    // Only the first signal since the last wake posts, so the count stays at 0 or 1.
    if (!signalled.exchange(true, std::memory_order_acq_rel))
        sem_post(&semaphore);
}

void LockFreeEvent::wait() noexcept
{
    while (sem_wait(&semaphore) != 0 && errno == EINTR)
    {
    }
    signalled.store(false, std::memory_order_release);
}
} // namespace tarvo
