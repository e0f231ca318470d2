#pragma once

#include <string>

namespace tarvo::test
{
// Tests of what waits on a name lookup run in a process with the slow-lookup
// library (SlowLookupShim.c) preloaded: there a lookup of a name under
// "stall.test" takes 5 s and then fails, as when the name server does not
// answer. No lookup of such a name leaves the machine, since the tests make
// one only where the library answers it.

/** In a process without the library, runs the current test again in a child
    process that has it, adds the child's failures to this test and gives
    false: the test then returns. In the child it gives true and the test goes
    on. Under Wine, where the library goes into the Linux process that runs
    the Windows program and Wine's own lookups end in the C library, CTest
    preloads it into the whole test program (a process that Wine starts gets
    its Linux environment from Wine, not from its parent); without it the test
    fails. */
bool runsWithSlowLookups();

/** A host name under "stall.test" that no other test looks up. */
std::string stalledHostName();

/** Runs the message loop until the given number of stalled lookups of the
    host have begun; false when they have not after the time-out. Message
    thread. */
bool waitForStalledLookups(const std::string& host, int count = 1, int timeoutMs = 10000);
} // namespace tarvo::test
