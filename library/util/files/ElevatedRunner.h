#pragma once

#include "util/files/ElevatedScript.h"

namespace tarvo::elevated
{
// The system's half of ElevatedFileCopy; each platform has its own
// (ElevatedRunner<Platform>.cpp).

/** The script in the language of this system's command interpreter. */
juce::String scriptText(const ElevatedScript& script);

/** Writes the script into a new file of the temporary folder, named "copy"
    with the interpreter's suffix (a number appended when that name exists),
    created by this call alone and readable by its owner only. An invalid
    file when that fails. */
juce::File writeScriptFile(const juce::String& text);

/** What runs the script with raised rights: the interpreter with the
    script, or with launchSelf the running program with the switch
    "--elevatedfilecopy" and the script's path in double quotes. The first
    element is the program. */
juce::StringArray scriptCommand(const juce::File& script, bool launchSelf);

/** Runs a command with raised rights through the system, waits for it to
    end, and gives ElevatedFileCopy's result: 0 when it ended with exit code
    0, 1 with any other, 2 when the user declined, 3 when it could not
    start. */
int runWithRaisedRights(const juce::StringArray& command);

/** The raised instance's part of launchSelf: runs the script with the
    rights it already has; its exit code, or 1 when the interpreter did not
    start. */
int runScript(const juce::File& script);
} // namespace tarvo::elevated
