// The standalone program: the plug-in's editor in a window of its own,
// playing through the computer's audio device.

#include "QuitSignals.h"
#include "StandaloneOptions.h"
#include "StandaloneWindow.h"

#include <iostream>

namespace cambrel
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // JUCE keeps the arguments as they came, spaces in port names and all.
        const auto commandLine = StandaloneOptions::parse(getCommandLineParameterArray());
        if (commandLine.help)
        {
            std::cout << StandaloneOptions::helpText() << std::flush;
            quit();
            return;
        }
        for (const auto& problem : commandLine.problems)
            std::cerr << JucePlugin_Name << ": " << problem << std::endl;

        // The file JUCE's standalone programs use: ~/.config/Cambrel.settings.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        options.osxLibrarySubFolder = "Application Support";
        properties.setStorageParameters(options);

        window = std::make_unique<StandaloneWindow>(*properties.getUserSettings(), commandLine);
        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        quitSignals = nullptr;
        if (window == nullptr)
            return; // --help: nothing was opened
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->saveSettings();

        // An open dialog ends first; then ask again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
            return;
        }
        quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneWindow> window;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace cambrel

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cambrel::StandaloneApp();
}
