/*
 * Shows the plug-in in a window of its own: the editor sits under a one-line status bar, the
 * processor lives in a juce::StandalonePluginHolder, and the settings file is kept up to date. The
 * constructor picks the starting device and builds the holder with four inputs and two outputs. It
 * then gives the processor to the JACK client if there is one, makes the connections the command
 * line asks for and places the window. After that, device changes, the mute switch, a one-second
 * timer, moves and the destructor each write their part of the settings. While a JACK device is
 * current, the stored input mute is replaced by muteWithoutJack, so that key keeps the choice made
 * without JACK.
 */
#include "StandaloneWindow.h"

#include "JackAudioDevice.h"
#include "StartingDevice.h"
#include "processor/OutOfPlaceProcessor.h"

#include <iostream>

namespace cambrel
{
namespace
{
// Also the y below which the editor starts, and the row of the bar's dividing line.
constexpr int statusBarHeight = 30;
// How often the plug-in's state is compared with what the settings file holds.
constexpr int stateCheckIntervalMs = 1000;
// The default for absent position keys, so a window that was never placed is told apart from one
// saved at 0,0.
constexpr int unsetPosition = std::numeric_limits<int>::min();

const juce::String windowXKey{"windowX"};
const juce::String windowYKey{"windowY"};
// JUCE's standalone holder's key for the input's mute.
const juce::String muteInputKey{"shouldMuteInput"};

void tellUser(const juce::String& text)
{
    // Goes to stderr with the program's name in front, for a user who started the program from a
    // terminal.
    std::cerr << JucePlugin_Name << ": " << text << std::endl;
}
} // namespace

//==============================================================================
/** The status bar and the editor below it, sized to the editor. */
class StandaloneWindow::Content : public juce::Component, private juce::ComponentListener
{
public:
    // createEditorIfNeeded may give null. The content is then 400 wide and shows only the status
    // bar.
    Content(juce::AudioProcessor& processorToShow, std::function<void()> openSettings)
        : processor(processorToShow)
        , editor(processor.createEditorIfNeeded())
    {
        status.setJustificationType(juce::Justification::centredLeft);
        status.setColour(juce::Label::textColourId, juce::Colours::white);
        settingsButton.onClick = std::move(openSettings);
        addAndMakeVisible(status);
        addAndMakeVisible(settingsButton);

        if (editor != nullptr)
        {
            addAndMakeVisible(*editor);
            editor->addComponentListener(this);
        }
        fitToEditor();
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener(this);
            // Told before the unique_ptr destroys the editor, so the processor no longer refers to
            // it.
            processor.editorBeingDeleted(editor.get());
        }
    }

    void setStatus(const juce::String& text) { status.setText(text, juce::dontSendNotification); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff202020));
        g.setColour(juce::Colour(0xff404040));
        g.fillRect(0, statusBarHeight - 1, getWidth(), 1);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // The bar loses 4 pixels on each side. The button takes the right 80, and the label takes
        // what is left.
        auto bar = area.removeFromTop(statusBarHeight).reduced(4);
        settingsButton.setBounds(bar.removeFromRight(80));
        status.setBounds(bar);
        if (editor != nullptr)
            editor->setTopLeftPosition(area.getTopLeft());
    }

private:
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        // Moves are ignored: resized itself moves the editor, and handling that would size the
        // content again for nothing.
        if (wasResized)
            fitToEditor();
    }

    void fitToEditor()
    {
        // For example, a 600x300 editor gives content of 600x330.
        const auto editorWidth = editor != nullptr ? editor->getWidth() : 400;
        const auto editorHeight = editor != nullptr ? editor->getHeight() : 0;
        setSize(editorWidth, statusBarHeight + editorHeight);
    }

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Label status;
    juce::TextButton settingsButton{"Settings..."};
};

//==============================================================================
/** JUCE's device selector with A and B as two stereo input pairs, and the
    switch that keeps the inputs silent until the user trusts the routing. */
class StandaloneWindow::SettingsPanel : public juce::Component
{
public:
    SettingsPanel(juce::AudioDeviceManager& deviceManager, juce::Value& muteInput)
        : selector(deviceManager, 0, numInputs, 0, numOutputs, false, false, true, false)
    {
        routing.setText("Inputs 1+2 carry A, inputs 3+4 carry B (in JACK: A L, A R, B L, B R).",
                        juce::dontSendNotification);
        muteButton.setClickingTogglesState(true);
        // The button and the holder's mute now share one value, so a click mutes the holder and
        // calls StandaloneWindow::valueChanged.
        muteButton.getToggleStateValue().referTo(muteInput);
        addAndMakeVisible(routing);
        addAndMakeVisible(muteButton);
        addAndMakeVisible(selector);
        setSize(500, 420);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced(8);
        routing.setBounds(area.removeFromTop(24));
        muteButton.setBounds(area.removeFromTop(24));
        selector.setBounds(area);
    }

private:
    juce::Label routing;
    juce::ToggleButton muteButton{"Mute audio input (against feedback from microphones)"};
    juce::AudioDeviceSelectorComponent selector;
};

//==============================================================================
StandaloneWindow::StandaloneWindow(juce::PropertiesFile& settingsFile, const StandaloneOptions& options)
    : juce::DocumentWindow(JucePlugin_Name, juce::Colour(0xff202020),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    , settings(settingsFile)
{
    // The holder opens the device with four inputs and two outputs and
    // restores the plug-in's state and the audio set-up from the settings;
    // with a JACK server running, the device is the JACK client.
    const auto onJack =
        prepareStartingDevice(settings, JackAudioDeviceType::isServerRunning(JucePlugin_Name));
    // Read before the holder exists, so it is the choice stored in the file, made without JACK,
    // defaulting to muted.
    muteWithoutJack = settings.getBoolValue(muteInputKey, true);
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
    channels.add({static_cast<short>(numInputs), static_cast<short>(numOutputs)});
    // The holder does not take ownership of the settings. It prefers "JACK" when onJack is true,
    // has no preferred set-up and does not open MIDI devices.
    holder = std::make_unique<juce::StandalonePluginHolder>(
        &settings, false, onJack ? juce::String(JackAudioDeviceType::deviceName) : juce::String(), nullptr,
        channels, false);
    // Sets the baseline for timerCallback, so the first tick does not write a state that has not
    // changed.
    holder->processor->getStateInformation(lastSavedState);

    // Nothing is connected to the JACK client's inputs that could feed back.
    if (currentJackDevice() != nullptr)
        holder->getMuteInputValue() = false;
    // Runs before connectJackPorts, while the device the holder opened is current.
    attachToJack();
    connectJackPorts(options);

    content = new Content(*holder->processor, [this] { showAudioSettings(); });
    // The window owns the content and takes its size. content stays as a plain pointer for
    // setStatus.
    setContentOwned(content, true);
    setResizable(false, false);
    placeOnScreen();

    // Both callbacks end in updateStatus, which writes into content, so they are registered only
    // after content exists.
    holder->deviceManager.addChangeListener(this);
    holder->getMuteInputValue().addListener(this);
    updateStatus();
    startTimer(stateCheckIntervalMs);
    setVisible(true);
}

StandaloneWindow::~StandaloneWindow()
{
    // The timer and both listeners go first, so nothing writes settings while the rest is taken
    // apart.
    stopTimer();
    holder->getMuteInputValue().removeListener(this);
    holder->deviceManager.removeChangeListener(this);
    saveSettings();

    // The JACK client lets go of the processor before anything stops it; the
    // editor goes before the processor it shows.
    if (auto* jack = currentJackDevice())
        jack->setDirectProcessor(nullptr, nullptr);
    holder->stopPlaying();
    clearContentComponent();
    // Found before the holder goes, because currentJackDevice asks the holder's device manager.
    const auto endedOnJack = currentJackDevice() != nullptr;
    holder = nullptr;
    if (endedOnJack)
        settings.setValue(muteInputKey, muteWithoutJack);
    settings.saveIfNeeded();
}

void StandaloneWindow::saveSettings()
{
    holder->savePluginState();
    // Keeps timerCallback from writing the same state a second time.
    holder->processor->getStateInformation(lastSavedState);
    saveAudioState();
    settings.setValue(windowXKey, getX());
    settings.setValue(windowYKey, getY());
    settings.saveIfNeeded();
}

juce::String StandaloneWindow::getStatusText() const
{
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return "No audio device is open";
    // For example, 44100.0 shows as "44100 Hz".
    const auto rate = juce::String(juce::roundToInt(device->getCurrentSampleRate())) + " Hz";
    juce::String text;
    if (auto* jack = dynamic_cast<JackAudioDevice*>(device))
    {
        // A vanished server replaces the whole text, the mute note included.
        if (jack->hasServerGone())
            return "The JACK server has stopped: no audio (Settings... chooses another device)";
        text = "JACK client \"" + jack->getClientName() + "\", " + rate;
    }
    else
        text = device->getName() + ", " + rate;
    if (static_cast<bool>(holder->getMuteInputValue().getValue()))
        text << ", input muted";
    return text;
}

void StandaloneWindow::closeButtonPressed()
{
    // Takes the same path as a quit signal: the settings are saved, open dialogs are closed first,
    // and then the program quits.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void StandaloneWindow::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // The settings may have opened another device, or the JACK client again.
    attachToJack();
    saveAudioState();
    settings.saveIfNeeded();
    updateStatus();
}

void StandaloneWindow::valueChanged(juce::Value&)
{
    saveAudioState();
    settings.saveIfNeeded();
    updateStatus();
}

void StandaloneWindow::saveAudioState()
{
    holder->saveAudioDeviceState();
    // On JACK, the stored mute is replaced by the choice made without JACK. Off JACK, whatever the
    // file now holds becomes that choice.
    if (currentJackDevice() != nullptr)
        settings.setValue(muteInputKey, muteWithoutJack);
    else
        muteWithoutJack = settings.getBoolValue(muteInputKey, true);
}

JackAudioDevice* StandaloneWindow::currentJackDevice() const
{
    return dynamic_cast<JackAudioDevice*>(holder->deviceManager.getCurrentAudioDevice());
}

void StandaloneWindow::attachToJack()
{
    if (auto* jack = currentJackDevice())
        jack->setDirectProcessor(dynamic_cast<tarvo::OutOfPlaceProcessor*>(holder->processor.get()),
                                 &holder->muteInput);
}

void StandaloneWindow::connectJackPorts(const StandaloneOptions& options)
{
    if (!options.wantsConnections())
        return;
    auto* jack = currentJackDevice();
    if (jack == nullptr)
    {
        // Printed only when the command line asked for connections.
        tellUser("nothing is connected: no JACK server is running");
        return;
    }
    const std::pair<JackAudioDevice::Pair, const juce::StringArray*> pairs[] = {
        {JackAudioDevice::Pair::a, &options.connectA},
        {JackAudioDevice::Pair::b, &options.connectB},
        {JackAudioDevice::Pair::out, &options.connectOut}};
    // Pairs with no ports are skipped, and each failure the device reports is printed on its own
    // line.
    for (const auto& [pair, ports] : pairs)
        if (!ports->isEmpty())
            for (const auto& problem : jack->connect(pair, *ports))
                tellUser(problem);
}

void StandaloneWindow::timerCallback()
{
    // The JACK server may have gone.
    updateStatus();

    // A parameter, a program or a state load changed what the host would
    // save: write it now, not only when the program ends.
    juce::MemoryBlock state;
    holder->processor->getStateInformation(state);
    // Comparing the serialised state catches any change without listening to each parameter.
    if (state != lastSavedState)
    {
        holder->savePluginState();
        lastSavedState = std::move(state);
    }
    settings.saveIfNeeded();
}

void StandaloneWindow::moved()
{
    juce::DocumentWindow::moved();
    // Only stored here; the next timer tick, or a later save, writes the file.
    settings.setValue(windowXKey, getX());
    settings.setValue(windowYKey, getY());
}

void StandaloneWindow::updateStatus()
{
    const auto text = getStatusText();
    // The label is updated every time, but the terminal sees only changes, so the one-second timer
    // does not repeat a line.
    content->setStatus(text);
    if (text != lastStatus)
    {
        // Also for whoever started the program from a terminal.
        tellUser(text);
        lastStatus = text;
    }
}

void StandaloneWindow::showAudioSettings()
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned(new SettingsPanel(holder->deviceManager, holder->getMuteInputValue()));
    options.dialogTitle = "Audio settings";
    options.dialogBackgroundColour = juce::Colour(0xff202020);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Returns at once; the dialog owns the panel and deletes it when closed.
    options.launchAsync();
}

void StandaloneWindow::placeOnScreen()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto x = settings.getIntValue(windowXKey, unsetPosition);
    const auto y = settings.getIntValue(windowYKey, unsetPosition);

    if (x != unsetPosition && y != unsetPosition)
    {
        // Used only when a display is found for the saved rectangle.
        if (const auto* display = displays.getDisplayForRect({x, y, width, height}))
        {
            // Where it was, but whole on a screen that is still there.
            const auto screen = display->userArea;
            // Limits keep the window whole on that screen. For example, on a screen from 0 to
            // 1920, a 600-wide window saved at x 1700 moves to 1320. The jmax puts a window wider
            // than the screen at its left edge.
            setBounds(juce::jlimit(screen.getX(), juce::jmax(screen.getX(), screen.getRight() - width), x),
                      juce::jlimit(screen.getY(), juce::jmax(screen.getY(), screen.getBottom() - height), y),
                      width, height);
            return;
        }
    }
    // With no saved position, or no display for it, the window is centred on the primary display.
    if (const auto* primary = displays.getPrimaryDisplay())
        setCentrePosition(primary->userArea.getCentre());
}
} // namespace cambrel
