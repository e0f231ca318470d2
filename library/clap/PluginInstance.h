#pragma once

#include "clap/ClapAbi.h"
#include "clap/ClientDescription.h"
#include "clap/OutgoingParamEvents.h"
#include "processor/OutOfPlaceProcessor.h"
#include "vst2/ClientMessageThread.h"
#include "vst2/EffectEditor.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace tarvo::clap
{
/** One plug-in instance as a CLAP host sees it: the plug-in record and its
    extensions, translated into calls on a juce::AudioProcessor, and the
    processor's notifications (the editor's gestures) translated into output
    events and flush requests.

    Threads: the host's main thread makes the set-up, state, parameter-info and
    GUI calls; the calls that touch the editor or the state borrow JUCE's
    message-thread role from our ClientMessageThread for their duration, as the
    VST 2 client's do, and JUCE's loop runs on our own thread in between
    (timers, repaints, parameter listeners). The host's audio thread calls
    process (and flush while processing); it never allocates, locks or waits. */
class PluginInstance : private juce::AudioProcessorListener
{
public:
    PluginInstance(const Host* host, const ClientDescription& description,
                   const PluginDescriptor* descriptor);
    ~PluginInstance() override;

    const Plugin* getPlugin() const noexcept { return &record; }
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** The configuration ids: the side-chain layout and the four-channel one. */
    static constexpr Id sideChainConfig = 0;
    static constexpr Id fourChannelConfig = 1;

private:
    static PluginInstance* from(const Plugin* plugin) noexcept;

    // The plug-in record's calls.
    bool init();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    ProcessStatus process(const Process& process) noexcept;
    const void* getExtension(const char* extensionId) const;

    // Audio ports and their configurations.
    uint32_t portCount(bool isInput) const;
    bool portInfo(uint32_t index, bool isInput, AudioPortInfo* info) const;
    uint32_t configCount() const;
    bool configInfo(uint32_t index, AudioPortsConfig* config) const;
    bool selectConfig(Id configId);

    // Parameters.
    juce::AudioProcessorParameter* parameterWithId(Id id) const noexcept;
    bool paramInfo(uint32_t index, ParamInfo* info) const;
    bool valueToText(Id id, double value, char* buffer, uint32_t capacity) const;
    bool textToValue(Id id, const char* text, double* value) const;
    void flush(const InputEvents* in, const OutputEvents* out) noexcept;
    /** Applies one event from the host; false for events that are not ours to read. */
    void applyEvent(const EventHeader& event) noexcept;

    // State.
    bool saveState(const OutputStream* stream);
    bool loadState(const InputStream* stream);

    // GUI.
    bool guiCreate(const char* api, bool isFloating);
    void guiDestroy();
    bool guiGetSize(uint32_t* width, uint32_t* height);
    bool guiSetParent(const Window* window);
    bool guiShow();
    bool guiHide();

    /** Mixes a piece of the block: inputs hold A left, A right, B left, B right. */
    void processPiece(const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    /** Debug builds: tells the host through its log when a call comes on the wrong thread. */
    void expectMainThread(const char* call) const noexcept;
    void expectAudioThread(const char* call) const noexcept;

    // juce::AudioProcessorListener: the editor's edits, on the message thread.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void requestFlush() const;

    Plugin record{};
    const Host* const host;
    const ClientDescription& description;

    // The host's extensions, asked for in init(); any may be null.
    const HostParams* hostParams = nullptr;
    const HostThreadCheck* threadCheck = nullptr;
    const HostLog* hostLog = nullptr;
    const HostState* hostState = nullptr;

    juce::SharedResourcePointer<vst2::ClientMessageThread> messageThread; // outlives the processor
    std::unique_ptr<juce::AudioProcessor> processor;
    OutOfPlaceProcessor* outOfPlace = nullptr;  // the processor itself, when it offers this
    std::unique_ptr<vst2::EffectEditor> editor; // main thread only; goes before the processor

    // Main thread only; process() reads them while active, when they do not change.
    Id config = sideChainConfig;
    bool active = false;
    int maxPiece = 0;
    std::vector<float> silence;       // what a missing input reads
    juce::AudioBuffer<float> scratch; // inputs copied here when an output aliases another input
    juce::MidiBuffer midi;

    std::atomic<bool> offline{false}; // set by the render extension on the main thread, read in process
    OutgoingParamEvents outgoing;

    JUCE_DECLARE_NON_COPYABLE(PluginInstance)
};

/** The factory of a module that holds the one described plug-in. */
const PluginFactory* singlePluginFactory(const ClientDescription& description);
} // namespace tarvo::clap
