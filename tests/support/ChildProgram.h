#pragma once

#include <juce_core/juce_core.h>

namespace tarvo::test
{
struct ProgramRun
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

/** Runs a program to its end and collects what it printed. A program still
    running after the time-out is ended (exit code 124, as timeout(1) gives).
    Settings for its environment go in front, as env(1) takes them:
    {"env", "NAME=value", "program", "argument"}. */
ProgramRun runProgram(const juce::StringArray& command, int timeoutSeconds = 120);
} // namespace tarvo::test
