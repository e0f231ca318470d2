// The standalone program: the plug-in's editor in a window of its own,
// playing through the computer's audio device.

#include "QuitSignals.h"
#include "StandaloneWindow.h"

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
        // The file JUCE's standalone programs use: ~/.config/Cambrel.settings.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        options.osxLibrarySubFolder = "Application Support";
        properties.setStorageParameters(options);

        window = std::make_unique<StandaloneWindow>(*properties.getUserSettings());
        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        quitSignals = nullptr;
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
