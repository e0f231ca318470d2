#pragma once

// JUCE's standalone holder expects the plug-in client's headers before it.
// clang-format off
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
// clang-format on

namespace cambrel
{
/** The standalone program's window: the plug-in's editor under a status bar
    that tells which audio device plays (or that none is open) and opens the
    audio settings, with A on inputs 1–2 and B on 3–4 of the device. Every
    setting is written to the settings file as soon as it changes, so it
    survives however the program ends. */
class StandaloneWindow : public juce::DocumentWindow,
                         private juce::ChangeListener,
                         private juce::Value::Listener,
                         private juce::Timer
{
public:
    /** Inputs and outputs offered in the audio settings. */
    static constexpr int numInputs = 4;
    static constexpr int numOutputs = 2;

    explicit StandaloneWindow(juce::PropertiesFile& settings);
    ~StandaloneWindow() override;

    /** Writes the plug-in's state, the audio set-up and the window position to the settings file now. */
    void saveSettings();

    juce::AudioProcessor& getProcessor() const { return *holder->processor; }
    juce::AudioDeviceManager& getDeviceManager() const { return holder->deviceManager; }
    /** What the status bar shows. */
    juce::String getStatusText() const;

    void closeButtonPressed() override;

private:
    class Content;
    class SettingsPanel;

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void valueChanged(juce::Value&) override;
    void timerCallback() override;
    void moved() override;

    void updateStatus();
    void showAudioSettings();
    void placeOnScreen();

    juce::PropertiesFile& settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    Content* content = nullptr; // owned by the window
    juce::MemoryBlock lastSavedState;
    juce::String lastStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};
} // namespace cambrel
