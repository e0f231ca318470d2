/*
 * Runs a command under timeout(1), which sends a kill ten seconds after the time-out if the
 * program is still running, and gathers its combined output before reading the exit code; a failed
 * start keeps exit code -1 and puts a message in the output.
 */
#include "ChildProgram.h"

namespace tarvo::test
{
ProgramRun runProgram(const juce::StringArray& command, int timeoutSeconds)
{
    auto withTimeout = juce::StringArray{"timeout", "--kill-after=10", juce::String(timeoutSeconds)};
    withTimeout.addArray(command);

    ProgramRun result;
    juce::ChildProcess child;
    if (!child.start(withTimeout))
    {
        result.output = "could not start " + command.joinIntoString(" ");
        return result;
    }
    result.output = child.readAllProcessOutput();
    child.waitForProcessToFinish(10000);
    result.exitCode = static_cast<int>(child.getExitCode());
    return result;
}
} // namespace tarvo::test
