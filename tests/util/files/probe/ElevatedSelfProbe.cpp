// A program that uses the launch-self mode of ElevatedFileCopy: it hands its
// command line to processCommandLine first thing, as such a program must.
// Without the switch it would go on with its own work; it has none, and
// quits with 42 so that a test can tell the two apart.

#include "util/files/ElevatedFileCopy.h"

#include <juce_events/juce_events.h>

class ElevatedSelfProbe : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "ElevatedSelfProbe"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        if (tarvo::ElevatedFileCopy::processCommandLine(commandLine))
            return;
        setApplicationReturnValue(42);
        quit();
    }

    void shutdown() override {}
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}
};

START_JUCE_APPLICATION(ElevatedSelfProbe)
