#include "processor/SettingsFile.h"

#include "processor/SettingsFileLock.h"

#include <mutex>

namespace tarvo
{
namespace
{
constexpr int otherProcessWaitMs = 2000;

std::mutex& writersInThisProcess()
{
    static std::mutex writers; // serialises every change of a settings file in this process
    return writers;
}

juce::PropertiesFile::Options changeOptions()
{
    // The framework's defaults, but written only by save() below, inside the
    // locks, never later from a timer or a destructor.
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

juce::File settingsFileFor(const juce::String& vendor)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(vendor);
    (void)folder.createDirectory();
    return folder.getChildFile("plugin_settings.xml");
}

bool changeSettingsFile(const juce::File& settingsFile, const SettingsChange& change)
{
    const std::lock_guard<std::mutex> inProcess(writersInThisProcess());
    const SettingsFileLock acrossProcesses(settingsFile.getSiblingFile(settingsFile.getFileName() + ".lock"),
                                           otherProcessWaitMs);

    juce::PropertiesFile settings(settingsFile, changeOptions());
    change(settings);
    return !settings.needsToBeSaved() || settings.save();
}
} // namespace tarvo
