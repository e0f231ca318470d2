#pragma once

#include "support/ChildProgram.h"
#include "support/jack/JackServer.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <sys/types.h>

namespace cambrel::test
{
/** A program of the test's running beside it: started with extra environment
    variables and its output in a file, signalled by its pid, and killed
    (by that pid) if it is still running when the object goes. */
class BackgroundProgram
{
public:
    BackgroundProgram() = default;
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool start(const juce::StringArray& command, const juce::StringPairArray& environment,
               const juce::File& output);
    bool isRunning();
    void signal(int number) const;
    /** True when it ended within the time; its exit status is then exitStatus(). */
    bool waitForExit(int milliseconds);
    int exitStatus() const noexcept { return status; }

private:
    pid_t pid = -1;
    int status = -1;
};

/** A private JACK server on the dummy back end, and Qtractor run against it
    headless: its own home and configuration, Qt's offscreen platform, and the
    stand-in ALSA sequencer preloaded. Qtractor's files live in the given
    folder. */
class QtractorRig
{
public:
    explicit QtractorRig(const juce::File& folder);
    ~QtractorRig();

    /** The JACK server's name, for the test's own clients. */
    juce::String server() const
    {
        return jackServer != nullptr ? juce::String(jackServer->name()) : juce::String();
    }
    /** Starts the JACK server; false when it does not answer, with why in jackError(). */
    bool startJack();
    juce::String jackError() const
    {
        return jackServer != nullptr ? juce::String(jackServer->error()) : juce::String();
    }
    /** Runs a JACK client program against the server (jack_lsp, jack_transport). */
    tarvo::test::ProgramRun jack(const juce::StringArray& command, const juce::String& input = {},
                                 int timeoutSeconds = 20) const;
    /** Waits until the server's clock has run the given seconds since it started (its frame time). */
    bool waitForServerTime(double seconds, int timeoutSeconds) const;
    /** Waits until the server lists the port. */
    bool waitForPort(const juce::String& port, int seconds) const;

    /** Starts Qtractor on a session file, its configuration written afresh as Qtractor rewrites it on exit.
     */
    bool startQtractor(const juce::File& session);
    BackgroundProgram& qtractor() noexcept { return qtractorProgram; }
    juce::String qtractorOutput() const;
    /** Saves the session (SIGUSR1), waits for the file to change, then quits (SIGTERM); false when either
     * fails. */
    bool saveAndQuit(const juce::File& session);

private:
    juce::StringPairArray environment() const;

    juce::File folder;
    std::unique_ptr<JackServer> jackServer;
    BackgroundProgram qtractorProgram;
};

/** The saved state of Qtractor's "state" config: base64 of a big-endian length and zlib-compressed bytes. */
juce::String qtractorStateConfig(const juce::MemoryBlock& state);
juce::MemoryBlock stateFromQtractorConfig(const juce::String& text);
} // namespace cambrel::test
