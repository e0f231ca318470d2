#pragma once

#include <functional>

namespace tarvo
{
/** Runs the callable on the message thread and returns when it has run; on
    the message thread itself it runs it directly. The caller must not hold
    anything the message thread may be waiting for. */
void callOnMainThreadBlocking(std::function<void()> callable);
} // namespace tarvo
