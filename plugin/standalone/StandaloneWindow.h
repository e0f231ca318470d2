#pragma once

// JUCE's standalone holder expects the plug-in client's headers before it,
// and the build's copy of it the JACK device type.
// clang-format off
#include "JackAudioDevice.h"
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
// clang-format on

#include "StandaloneOptions.h"

namespace cambrel
{

/** The standalone program's window: the plug-in's editor under a status bar
    that tells which audio device plays (or that none is open) and opens the
    audio settings, with A on inputs 1–2 and B on 3–4 of the device. With a
    JACK server running it starts as a JACK client with unmuted inputs of its
    own, connected as the options ask, and processes JACK's buffers without a
    lock; otherwise it opens the saved device (ALSA) as before. Every setting
    is written to the settings file as soon as it changes, so it survives
    however the program ends. */
class StandaloneWindow : public juce::DocumentWindow,
                         private juce::ChangeListener,
                         private juce::Value::Listener,
                         private juce::Timer
{
public:
    /** Inputs and outputs offered in the audio settings. */
    static constexpr int numInputs = 4;
    static constexpr int numOutputs = 2;

    StandaloneWindow(juce::PropertiesFile& settings, const StandaloneOptions& options);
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
    /** The open device when it is the JACK client. */
    JackAudioDevice* currentJackDevice() const;
    /** Hands the JACK client the processor to run straight from its buffers. */
    void attachToJack();
    void connectJackPorts(const StandaloneOptions& options);
    /** The holder's audio set-up, with the input's mute kept as it was for the devices it applies to. */
    void saveAudioState();
    void showAudioSettings();
    void placeOnScreen();

    juce::PropertiesFile& settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    Content* content = nullptr; // owned by the window
    juce::MemoryBlock lastSavedState;
    juce::String lastStatus;
    // The saved mute, for devices other than JACK: a start on JACK unmutes without changing it.
    bool muteWithoutJack = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};
} // namespace cambrel
