#pragma once

#include <string>

namespace tarvo::test
{
/** The number of this process's threads with the given name as the system
    shows it; only the first 15 characters count, as many as Linux keeps. */
int countThreadsNamed(const std::string& name);

/** The number of such threads once those that have ended their work are gone:
    a thread that has returned takes a moment to leave the system's list, a
    thread left behind is still there after the wait. */
int threadsLeft(const std::string& name, int waitMs = 2000);
} // namespace tarvo::test
