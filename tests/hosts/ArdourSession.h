#pragma once

#include "support/ChildProgram.h"

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** A private Ardour set-up in a folder of its own: its home, caches and the
    plug-in folders it searches, so nothing touches the user's Ardour. Runs
    Ardour's headless Lua session and its VST 2 and VST3 scanners as child
    programs. */
class ArdourSession
{
public:
    using Run = tarvo::test::ProgramRun;

    /** The plug-in's builds to install; a default (empty) file is left out. */
    struct Plugins
    {
        juce::File vst2;       // the module, scanned by the VST 2 scanner
        juce::File lv2Bundle;  // found through LV2_PATH
        juce::File vst3Bundle; // found through VST3_PATH, scanned by the VST3 scanner
    };

    /** Copies the VST 2 plug-in into the set-up's plug-in folder and scans it. */
    ArdourSession(const juce::File& folder, const juce::File& plugin);
    /** Copies each given build into the set-up's folders and scans the VST 2 and VST3 ones. */
    ArdourSession(const juce::File& folder, const Plugins& plugins);

    /** Output and exit code of the VST 2 scanner run made by the constructor. */
    const Run& scan() const { return scanRun; }
    /** Output and exit code of the VST3 scanner run made by the constructor. */
    const Run& vst3Scan() const { return vst3ScanRun; }
    /** What the VST3 scanner wrote into Ardour's cache (its VST3Cache file), or nothing. */
    std::unique_ptr<juce::XmlElement> vst3Cache() const;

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
    Run vst3ScanRun;
};

/** The Lua every script starts with: the dummy audio back end, find(name,
    kind) for a listed plug-in, control(proc, name) and set(proc, name, value)
    for a plug-in's controls, advance(session, samples), which waits until
    the transport has moved on that far, and noiseTrack(session, name, level,
    type) for a track that plays Ardour's noise generator. */
juce::String ardourLuaHelpers();

/** Replaces the text of every <chunk> element of a saved session with the
    base64 of the given bytes, as a project holding that state would. */
bool replaceSessionChunks(const juce::File& sessionFile, const juce::MemoryBlock& chunk);
} // namespace tarvo::test
