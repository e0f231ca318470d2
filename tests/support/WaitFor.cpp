/*
 * Polls a condition on the calling thread, sleeping between tries, until it holds or the
 * steady-clock deadline passes.
 */
#include "support/WaitFor.h"

#include <thread>

namespace tarvo::test
{
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}
} // namespace tarvo::test
