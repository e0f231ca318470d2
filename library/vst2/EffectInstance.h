#pragma once

#include "processor/OutOfPlaceProcessor.h"
#include "vst2/ClientMessageThread.h"
#include "vst2/EffectEditor.h"
#include "vst2/PluginDescription.h"
#include "vst2/Vst2Abi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace tarvo::vst2
{
/** Creates an instance of the described plug-in for a host and returns its
    effect record; what the exported entry point returns. Null on failure. */
Effect* createEffect(HostCallback host, const PluginDescription& description);

/** One plug-in instance as the host sees it: the effect record, the host
    calls translated into calls on a juce::AudioProcessor, and the
    processor's notifications translated into host callbacks. */
class EffectInstance : private juce::AudioProcessorListener, private juce::AudioPlayHead
{
public:
    EffectInstance(HostCallback host, const PluginDescription& description);
    ~EffectInstance() override;

    Effect* getEffect() noexcept { return &effect; }
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    static EffectInstance* fromEffect(Effect* e) noexcept;

private:
    // Entry points of the effect record.
    static intptr_t dispatchCallback(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                     float opt);
    static void processReplacingCallback(Effect*, float** inputs, float** outputs, int32_t sampleFrames);
    static void processAccumulatingCallback(Effect*, float** inputs, float** outputs, int32_t sampleFrames);
    static void setParameterCallback(Effect*, int32_t index, float value);
    static float getParameterCallback(Effect*, int32_t index);

    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    intptr_t dispatchProgramOrState(int32_t opcode, int32_t index, intptr_t value, void* ptr);
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) noexcept;
    void processPiece(float** inputs, float** outputs, int offset, int numSamples) noexcept;
    void setParameter(int32_t index, float value) noexcept;
    float getParameter(int32_t index) const noexcept;

    // Dispatcher helpers.
    void resume();
    void suspend();
    void prepareBuffers(int maximumBlockSize);
    intptr_t getChunk(void** data, bool onlyCurrentProgram);
    intptr_t setChunk(const void* data, intptr_t size, bool onlyCurrentProgram);
    intptr_t canDo(const char* text) const;
    intptr_t fillPinProperties(PinProperties* pin, int index, bool isInput) const;
    intptr_t getSpeakerArrangement(SpeakerArrangement** inputs, SpeakerArrangement** outputs);
    intptr_t setSpeakerArrangement(const SpeakerArrangement* inputs, const SpeakerArrangement* outputs) const;
    juce::AudioProcessorParameter* parameterAt(int32_t index) const noexcept;
    /** The parameter's name as a VST 2 host shows it. */
    static juce::String plainName(const juce::AudioProcessorParameter& parameter);
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;

    // juce::AudioProcessorListener: the processor's notifications to the host.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    // juce::AudioPlayHead: the host's transport, read on the audio thread.
    juce::Optional<PositionInfo> getPosition() const override;

    Effect effect{};
    const HostCallback host;
    const PluginDescription description;
    juce::SharedResourcePointer<ClientMessageThread> messageThread; // outlives the processor
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<EffectEditor> editor;      // host's GUI thread only; goes before the processor
    OutOfPlaceProcessor* outOfPlace = nullptr; // the processor itself, when it offers this

    double sampleRate = 44100.0;
    int blockSize = 1024;
    bool isResumed = false;

    // Sized off the audio thread; processReplacing only points into them.
    int maxPieceSize = 0;
    juce::AudioBuffer<float> scratch;          // for hosts whose buffers alias each other
    juce::HeapBlock<float*> channelPointers;   // what processBlock sees
    juce::HeapBlock<const float*> inputPieces; // host inputs at the piece's offset
    juce::HeapBlock<float*> outputPieces;      // host outputs at the piece's offset
    juce::AudioBuffer<float> processBuffer;    // refers to channelPointers, never owns data
    juce::MidiBuffer midiMessages;

    // Valid until the next getChunk or close, as hosts expect; guarded by the message-thread role.
    juce::MemoryBlock chunkMemory;
    SpeakerArrangement inputArrangement{};
    SpeakerArrangement outputArrangement{};

    JUCE_DECLARE_NON_COPYABLE(EffectInstance)
};
} // namespace tarvo::vst2
