#pragma once

#include <chrono>
#include <functional>

namespace tarvo::test
{
/** Polls a condition until it holds or the time is up; true once it holds. */
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(60),
             std::chrono::milliseconds interval = std::chrono::milliseconds(50));
} // namespace tarvo::test
