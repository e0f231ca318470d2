#pragma once

#include "util/files/ElevatedScript.h"

#include <memory>

namespace tarvo::elevated
{
// The system's half of ElevatedFileCopy; each platform has its own
// (ElevatedRunner<Platform>.cpp).

/** The script, written for this system's command interpreter and held as it
    was written until this object goes: no program of the user can change,
    replace or remove it meanwhile, so the raised run does exactly what the
    user consented to. */
class HeldScript
{
public:
    virtual ~HeldScript() = default;

    /** What the interpreter opens, as a full path. */
    virtual juce::File getFile() const = 0;
};

/** Writes and holds the script: on Linux a sealed file in memory, named by
    its descriptor under /proc (no file of the user's); on Windows a batch
    file of the temporary folder named "copy" with ".bat" (a number appended
    when that name exists), created by this call alone, that others may only
    read while it is held, and deleted when it goes. Null when that fails,
    also when what was written reads back differently. */
std::unique_ptr<HeldScript> holdScript(const ElevatedScript& script);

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
