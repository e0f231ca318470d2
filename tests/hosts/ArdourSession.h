#pragma once

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** A private Ardour set-up in a folder of its own: its home, caches and the
    plug-in folder it scans, so nothing touches the user's Ardour. Runs
    Ardour's headless Lua session and its VST 2 scanner as child programs. */
class ArdourSession
{
public:
    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    /** Copies the plug-in into the set-up's plug-in folder and scans it. */
    ArdourSession(const juce::File& folder, const juce::File& plugin);

    /** Output and exit code of the scanner run made by the constructor. */
    const Run& scan() const { return scanRun; }

    /** Runs a Lua script in the headless session (killed after the time-out). */
    Run runLua(const juce::String& script, int timeoutSeconds = 180) const;

    /** Where sessions may be created. */
    juce::File sessionsFolder() const { return folder.getChildFile("sessions"); }

private:
    Run run(const juce::StringArray& command, int timeoutSeconds) const;
    /** env(1) with the set-up's own home, caches and plug-in folder. */
    juce::StringArray environment() const;

    juce::File folder;
    Run scanRun;
};

/** Replaces the text of every <chunk> element of a saved session with the
    base64 of the given bytes, as a project holding that state would. */
bool replaceSessionChunks(const juce::File& sessionFile, const juce::MemoryBlock& chunk);
} // namespace tarvo::test
