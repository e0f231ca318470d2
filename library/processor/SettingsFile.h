#pragma once

#include <functional>
#include <juce_data_structures/juce_data_structures.h>

namespace tarvo
{
/** The maker's per-user settings file, "plugin_settings.xml" in the folder
    named after the vendor under the user's application-data folder. The
    folder is created when missing (a failure shows later as a file that
    cannot be read or written). */
juce::File settingsFileFor(const juce::String& vendor);

/** Changes some keys of the settings file; it is handed the file's current
    contents and sets what it needs. */
using SettingsChange = std::function<void(juce::PropertiesFile& settings)>;

/** Reads the settings file afresh, applies the change and writes the file
    back, as one step towards every other writer: the update and news checks,
    the header's clicks and the maker's other plug-ins, in this process and in
    others, all change the one shared file, and each must keep what the
    others wrote.

    Holds a lock shared by all writers of this process and an advisory lock
    on a file beside the settings ("plugin_settings.xml.lock") for the other
    processes. A process that holds that lock for more than two seconds (one
    that hangs) is not waited for longer: the change is then written without
    it rather than lost.

    False when the file could not be written. Any thread; it waits on disk and
    on other writers, so never on the audio thread. */
bool changeSettingsFile(const juce::File& settingsFile, const SettingsChange& change);
} // namespace tarvo
