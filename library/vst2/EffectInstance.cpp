/*
 * Turns one juce::AudioProcessor into a VST 2 effect record. createEffect builds an EffectInstance
 * whose record points back at it, and the record's static callbacks find the instance again
 * through the record's object field and forward to member functions. The dispatcher answers host
 * opcodes from the plug-in description and the processor; program and state opcodes run under the
 * message-thread role, and editor opcodes go to an EffectEditor. Audio is cut into pieces no
 * larger than the size prepared off the audio thread, and processor notifications and transport
 * queries become host callbacks. The instance lives until the host sends the close opcode, which
 * deletes it.
 */
#include "vst2/EffectInstance.h"

#include "processor/Parameter.h"
#include "vst2/HostStrings.h"
#include "vst2/PluginModuleHandle.h"
#include "vst2/ScopedFlushDenormals.h"

#include <cstring>

namespace tarvo::vst2
{
namespace
{
// Buffers are sized for this many samples in the constructor, before the host has announced any
// block size; a larger host block is still handled, in pieces.
constexpr int defaultBlockSize = 1024;

// canDo answers "no" to each of these names, so the host never sends events to this effect or
// expects any from it.
bool isMidiOrEventQuery(const char* text)
{
    // Only exact, case-sensitive matches count.
    static const char* const queries[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents",
                                          "sendVstEvents",    "sendVstMidiEvent",    "sendVstMidiEvents"};
    for (const auto* query : queries)
        if (std::strcmp(text, query) == 0)
            return true;
    return false;
}

// Maps a channel count to the type a host reads from the speaker arrangement: for example 2 gives
// stereo, while 3 or 6 give userDefined.
int32_t arrangementTypeFor(int numChannels)
{
    switch (numChannels)
    {
    case 1:
        return SpeakerArrangementType::mono;
    case 2:
        return SpeakerArrangementType::stereo;
    case 4:
        return SpeakerArrangementType::quadMusic;
    default:
        return SpeakerArrangementType::userDefined;
    }
}

// The record is zeroed first, so every field not set below reads as zero. The channel count is
// clamped to 8: a 10-channel bus reports 8 channels with type userDefined.
void fillArrangement(SpeakerArrangement& arrangement, int numChannels)
{
    arrangement = {};
    arrangement.type = arrangementTypeFor(numChannels);
    arrangement.numChannels = juce::jmin(numChannels, 8);
}
} // namespace

// Returns null without a callback or a processor factory, and for a host that answers the version
// query with 0. Otherwise the new instance is owned through its record and lives until the host's
// close opcode deletes it.
Effect* createEffect(HostCallback host, const PluginDescription& description)
{
    if (host == nullptr || !description.createProcessor)
        return nullptr;

    // A host that does not speak VST 2 at all gets nothing.
    if (host(nullptr, HostOpcode::version, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;

    // Runs before the instance exists, so it happens once per successful creation.
    rememberPluginModule();
    auto* instance = new EffectInstance(host, description);
    return instance->getEffect();
}

// The record's object field holds the owning instance (set at the end of the constructor); a null
// record gives null, which each static callback treats as "do nothing".
EffectInstance* EffectInstance::fromEffect(Effect* e) noexcept
{
    return e != nullptr ? static_cast<EffectInstance*>(e->object) : nullptr;
}

EffectInstance::EffectInstance(HostCallback hostCallback, const PluginDescription& pluginDescription)
    : host(hostCallback)
    , description(pluginDescription)
{
    // The wrapper type is set only around the factory call, so the new processor reports a VST
    // wrapper and processors created later elsewhere are not marked as VST.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST);
    processor.reset(description.createProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    // Null when the processor is not an OutOfPlaceProcessor; processPiece then always goes through
    // processBlock.
    outOfPlace = dynamic_cast<OutOfPlaceProcessor*>(processor.get());

    // Uses the member defaults (44100 Hz, 1024 samples) until the host sets its own values and
    // resumes the effect.
    processor->setPlayConfigDetails(description.numInputs, description.numOutputs, sampleRate, blockSize);
    processor->setPlayHead(this);
    processor->addListener(this);

    // Sizes the buffers before any host call, so processReplacing can run even if the host never
    // sends setBlockSize.
    prepareBuffers(defaultBlockSize);
    fillArrangement(inputArrangement, description.numInputs);
    fillArrangement(outputArrangement, description.numOutputs);

    effect.magic = effectMagic;
    effect.dispatcher = &EffectInstance::dispatchCallback;
    effect.processAccumulatingDeprecated = &EffectInstance::processAccumulatingCallback;
    effect.setParameter = &EffectInstance::setParameterCallback;
    effect.getParameter = &EffectInstance::getParameterCallback;
    effect.processReplacing = &EffectInstance::processReplacingCallback;
    effect.processDoubleReplacing = nullptr;
    // Hosts get at least one program even when the processor reports none.
    effect.numPrograms = juce::jmax(1, processor->getNumPrograms());
    // Parameter indices of the host are indices into getParameters(), as parameterAt and the
    // automate callback also use.
    effect.numParams = processor->getParameters().size();
    effect.numInputs = description.numInputs;
    effect.numOutputs = description.numOutputs;
    effect.flags = EffectFlags::canReplacing | EffectFlags::programChunks;
    if (processor->hasEditor())
    {
        effect.flags |= EffectFlags::hasEditor;
        // The editor object exists only for processors that have an editor; every editor opcode
        // checks for null and answers 0 otherwise. The lambda captures this, which holds because
        // the editor is destroyed first in the destructor.
        editor = std::make_unique<EffectEditor>(*processor, *messageThread,
                                                [this](int width, int height)
                                                { callHost(HostOpcode::sizeWindow, width, height); });
    }
    // A processor with no tail tells the host it makes no sound once its input stops.
    if (processor->getTailLengthSeconds() <= 0.0)
        effect.flags |= EffectFlags::noSoundInStop;
    // Read once here; audioProcessorChanged refreshes it when the processor reports a latency
    // change.
    effect.initialDelay = processor->getLatencySamples();
    effect.ioRatioDeprecated = 1.0f;
    // Set last, after the record is otherwise complete; fromEffect relies on it to find this
    // instance.
    effect.object = this;
    effect.uniqueId = description.uniqueId;
    effect.version = description.version;
}

EffectInstance::~EffectInstance()
{
    // The editor goes first: it refers to the processor and captures this in its resize callback.
    editor.reset();
    // Deleting the processor deletes its program list: not while a message of
    // ours may still be reading it.
    const ClientMessageThread::ScopedHostCall call(*messageThread);
    // Detached before deletion, so the processor cannot call back into an instance that is being
    // destroyed.
    processor->removeListener(this);
    processor->setPlayHead(nullptr);
    // Balances the prepareToPlay of a resume the host never followed with mainsChanged 0.
    if (isResumed)
        processor->releaseResources();
    processor.reset();
}

//==============================================================================
intptr_t EffectInstance::dispatchCallback(Effect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                          float opt)
{
    // A record with no instance gets 0 for every opcode.
    auto* instance = fromEffect(e);
    if (instance == nullptr)
        return 0;

    // Close is handled here rather than in dispatch because it deletes the instance, and with it
    // the record itself. Nothing may touch this or the record afterwards, which is why the
    // function returns straight away.
    if (opcode == PluginOpcode::close)
    {
        delete instance;
        return 1;
    }
    return instance->dispatch(opcode, index, value, ptr, opt);
}

void EffectInstance::processReplacingCallback(Effect* e, float** inputs, float** outputs,
                                              int32_t sampleFrames)
{
    if (auto* instance = fromEffect(e))
        instance->processReplacing(inputs, outputs, sampleFrames);
}

void EffectInstance::processAccumulatingCallback(Effect* e, float** inputs, float** outputs,
                                                 int32_t sampleFrames)
{
    // Only pre-2.4 hosts call this; they get replacing output, which every
    // such host also accepts from plug-ins that announce canReplacing.
    processReplacingCallback(e, inputs, outputs, sampleFrames);
}

void EffectInstance::setParameterCallback(Effect* e, int32_t index, float value)
{
    if (auto* instance = fromEffect(e))
        instance->setParameter(index, value);
}

float EffectInstance::getParameterCallback(Effect* e, int32_t index)
{
    if (auto* instance = fromEffect(e))
        return instance->getParameter(index);
    return 0.0f;
}

//==============================================================================
intptr_t EffectInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    // Everything is already set up by the constructor.
    case PluginOpcode::open:
        return 0;

    // A rate that is zero or negative is ignored. The new rate reaches the processor only at the
    // next resume; until then only the tail-size answer uses it.
    case PluginOpcode::setSampleRate:
        if (opt > 0.0f)
            sampleRate = static_cast<double>(opt);
        return 1;

    // Non-positive sizes are ignored, and sizes are capped at 1 << 20 samples. While the effect is
    // resumed, buffers keep their size until the next resume, so audio never waits on a
    // reallocation.
    case PluginOpcode::setBlockSize:
        if (value > 0)
        {
            blockSize = static_cast<int>(juce::jmin<intptr_t>(value, 1 << 20));
            if (!isResumed)
                prepareBuffers(blockSize);
        }
        return 1;

    // Any nonzero value resumes the effect; zero suspends it.
    case PluginOpcode::mainsChanged:
        if (value != 0)
            resume();
        else
            suspend();
        return 0;

    // All three share the index check: an unknown index writes an empty string and returns 0.
    case PluginOpcode::getParamName:
    case PluginOpcode::getParamLabel:
    case PluginOpcode::getParamDisplay:
        if (auto* parameter = parameterAt(index))
        {
            const auto text = opcode == PluginOpcode::getParamName    ? plainName(*parameter)
                              : opcode == PluginOpcode::getParamLabel ? parameter->getLabel()
                                                                      : parameter->getCurrentValueAsText();
            copyToHostString(ptr, text, StringLength::paramTextPractical);
            return 1;
        }
        copyToHostString(ptr, {}, 0);
        return 0;

    case PluginOpcode::canBeAutomated:
        if (auto* parameter = parameterAt(index))
            return parameter->isAutomatable() ? 1 : 0;
        return 0;

    // Returns 1 for a known parameter even when no text was given, in which case the value stays
    // as it was.
    case PluginOpcode::string2Parameter:
        if (auto* parameter = parameterAt(index))
        {
            if (ptr != nullptr)
                parameter->setValue(
                    parameter->getValueForText(juce::String::fromUTF8(static_cast<const char*>(ptr))));
            return 1;
        }
        return 0;

    case PluginOpcode::getProgram:
    case PluginOpcode::setProgram:
    case PluginOpcode::getProgramName:
    case PluginOpcode::setProgramName:
    case PluginOpcode::getProgramNameIndexed:
    case PluginOpcode::getChunk:
    case PluginOpcode::setChunk:
        return dispatchProgramOrState(opcode, index, value, ptr);

    case PluginOpcode::getEffectName:
        copyToHostString(ptr, description.effectName, StringLength::effectName);
        return 1;

    case PluginOpcode::getVendorString:
        copyToHostString(ptr, description.vendorName, StringLength::vendorString);
        return 1;

    case PluginOpcode::getProductString:
        copyToHostString(ptr, description.productName, StringLength::productString);
        return 1;

    case PluginOpcode::getVendorVersion:
        return description.version;

    case PluginOpcode::getVstVersion:
        return interfaceVersion;

    case PluginOpcode::getPlugCategory:
        return description.category;

    case PluginOpcode::canDo:
        return ptr != nullptr ? canDo(static_cast<const char*>(ptr)) : CanDo::dontKnow;

    case PluginOpcode::getTailSize:
    {
        // For example, a 0.5 s tail at 44100 Hz gives 22050 samples, and a tail of 0 s gives 1.
        const auto samples = juce::roundToInt(processor->getTailLengthSeconds() * sampleRate);
        return samples > 0 ? samples : 1; // 1 tells the host there is no tail; 0 would mean "unknown"
    }

    case PluginOpcode::getInputProperties:
        return fillPinProperties(static_cast<PinProperties*>(ptr), index, true);

    case PluginOpcode::getOutputProperties:
        return fillPinProperties(static_cast<PinProperties*>(ptr), index, false);

    // In this opcode the host passes the input slot in value and the output slot in ptr, hence the
    // two different casts.
    case PluginOpcode::getSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<SpeakerArrangement**>(value),
                                     static_cast<SpeakerArrangement**>(ptr));

    case PluginOpcode::setSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<const SpeakerArrangement*>(value),
                                     static_cast<const SpeakerArrangement*>(ptr));

    case PluginOpcode::setProcessPrecision:
        return value == 0 ? 1 : 0; // single precision only

    case PluginOpcode::editGetRect:
    {
        // The host's slot receives the editor's rect, or null when there is no editor.
        auto* rect = editor != nullptr ? editor->getRect() : nullptr;
        if (ptr != nullptr)
            *static_cast<Rect**>(ptr) = rect;
        return rect != nullptr ? 1 : 0;
    }

    case PluginOpcode::editOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;

    case PluginOpcode::editClose:
        if (editor != nullptr)
            editor->close();
        // Returns 1 whenever an editor object exists, even if it was not open.
        return editor != nullptr ? 1 : 0;

    case PluginOpcode::editIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;

    case PluginOpcode::editKeyDown:
        // Keys go to a focused text field of ours; every other key stays the host's.
        return editor != nullptr && editor->keyDown(index) ? 1 : 0;

    case PluginOpcode::editKeyUp:
        return 0;

    case PluginOpcode::getNumMidiInputChannels:
    case PluginOpcode::getNumMidiOutputChannels:
    case PluginOpcode::processEvents:
    default:
        return 0;
    }
}

// Every opcode here, including the reads, takes the message-thread role first, so none of them
// runs while the editor changes programs or state.
intptr_t EffectInstance::dispatchProgramOrState(int32_t opcode, int32_t index, intptr_t value, void* ptr)
{
    // The editor changes the program list and the state on the message
    // thread; the host's calls take that role too, so the two never overlap.
    const ClientMessageThread::ScopedHostCall call(*messageThread, HostCallKind::programsAndState);

    switch (opcode)
    {
    case PluginOpcode::getProgram:
        return processor->getCurrentProgram();

    case PluginOpcode::setProgram:
        // An index out of range is ignored; 0 is returned either way.
        if (value >= 0 && value < processor->getNumPrograms())
            processor->setCurrentProgram(static_cast<int>(value));
        return 0;

    case PluginOpcode::getProgramName:
        copyToHostString(ptr, processor->getProgramName(processor->getCurrentProgram()),
                         StringLength::programName);
        return 1;

    case PluginOpcode::setProgramName:
        // Renames the current program only; a null name leaves it unchanged.
        if (ptr != nullptr)
            processor->changeProgramName(processor->getCurrentProgram(),
                                         juce::String::fromUTF8(static_cast<const char*>(ptr)));
        return 0;

    case PluginOpcode::getProgramNameIndexed:
        if (index >= 0 && index < processor->getNumPrograms())
        {
            copyToHostString(ptr, processor->getProgramName(index), StringLength::programName);
            return 1;
        }
        return 0;

    case PluginOpcode::getChunk:
        // A nonzero index asks for the current program only instead of the whole state.
        return getChunk(static_cast<void**>(ptr), index != 0);

    case PluginOpcode::setChunk:
        return setChunk(ptr, value, index != 0);

    default:
        return 0;
    }
}

//==============================================================================
void EffectInstance::resume()
{
    // Each resume passes the latest sample rate and block size to the processor, resizes the
    // buffers and then prepares the processor, in that order, so processing never sees buffers
    // smaller than the announced block.
    processor->setPlayConfigDetails(description.numInputs, description.numOutputs, sampleRate, blockSize);
    prepareBuffers(blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    isResumed = true;
}

void EffectInstance::suspend()
{
    // releaseResources is called only after a matching resume; suspending twice calls it once.
    if (isResumed)
        processor->releaseResources();
    isResumed = false;
}

void EffectInstance::prepareBuffers(int maximumBlockSize)
{
    // At least one channel, so the scratch buffer exists even for an effect with no inputs and no
    // outputs.
    const auto numChannels = juce::jmax(description.numInputs, description.numOutputs, 1);
    // Both processReplacing and the scratch length use this size, so no piece can be larger than
    // the scratch buffer.
    maxPieceSize = juce::jmax(1, maximumBlockSize);
    // Contents are not kept, the extra space is cleared, and memory is reallocated.
    scratch.setSize(numChannels, maxPieceSize, false, true, false);
    // These arrays hold pointers only; calloc starts them at null. Each has at least one slot so
    // .get() is never null, even with no inputs or no outputs.
    channelPointers.calloc(static_cast<size_t>(numChannels));
    inputPieces.calloc(static_cast<size_t>(juce::jmax(1, description.numInputs)));
    outputPieces.calloc(static_cast<size_t>(juce::jmax(1, description.numOutputs)));
    midiMessages.ensureSize(256);
}

void EffectInstance::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) noexcept
{
    // Null buffer arrays or an empty block leave the host's buffers untouched.
    if (inputs == nullptr || outputs == nullptr || sampleFrames <= 0)
        return;

    const ScopedFlushDenormals noDenormals;

    // While the processor is suspended, each non-null output is silenced instead of processed.
    if (processor->isSuspended())
    {
        for (int channel = 0; channel < description.numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear(outputs[channel], sampleFrames);
        return;
    }

    // A host rendering offline (a bounce or an export) says so per block; the
    // processor may then keep its work in step with the audio instead of racing it.
    const bool offline = callHost(HostOpcode::getCurrentProcessLevel) == ProcessLevel::offline;
    // setNonRealtime is called only when the mode changes, not on every block.
    if (processor->isNonRealtime() != offline)
        processor->setNonRealtime(offline);

    // Blocks larger than announced are processed in pieces, never by growing buffers here.
    for (int offset = 0; offset < sampleFrames; offset += maxPieceSize)
        processPiece(inputs, outputs, offset, juce::jmin(maxPieceSize, sampleFrames - offset));
}

// Runs one piece of the host's block, numSamples long, starting at offset in every host channel.
void EffectInstance::processPiece(float** inputs, float** outputs, int offset, int numSamples) noexcept
{
    const auto numIns = description.numInputs;
    const auto numOuts = description.numOutputs;
    const auto numChannels = juce::jmax(numIns, numOuts);

    // The host's buffers can be used directly unless an output shares memory
    // with another output or with a different input.
    bool aliased = false;
    // For example, with two inputs and two outputs processed in place (inputs[0] == outputs[0],
    // inputs[1] == outputs[1]) nothing aliases. If inputs[1] == outputs[0], writing output 0 would
    // overwrite input 1 before it is read, so the piece goes through the scratch path.
    for (int out = 0; out < numOuts && !aliased; ++out)
    {
        for (int other = out + 1; other < numOuts; ++other)
            aliased = aliased || outputs[out] == outputs[other];
        for (int in = 0; in < numIns; ++in)
            aliased = aliased || (in != out && inputs[in] == outputs[out]);
    }

    // A processor that takes separate input and output pointers gets the host's own buffers moved
    // on by offset; nothing is copied.
    if (!aliased && outOfPlace != nullptr)
    {
        for (int channel = 0; channel < numIns; ++channel)
            inputPieces[channel] = inputs[channel] + offset;
        for (int channel = 0; channel < numOuts; ++channel)
            outputPieces[channel] = outputs[channel] + offset;
        outOfPlace->processOutOfPlace(inputPieces.get(), outputPieces.get(), numSamples);
        return;
    }

    // processBlock works in place, so each output channel first receives its input (or silence),
    // and the processor then writes over it in the host's output memory.
    if (!aliased)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (channel < numOuts)
            {
                auto* out = outputs[channel] + offset;
                // Output channels beyond the inputs start silent. A channel the host already
                // processes in place needs no copy.
                if (channel >= numIns)
                    juce::FloatVectorOperations::clear(out, numSamples);
                else if (inputs[channel] != outputs[channel])
                    juce::FloatVectorOperations::copy(out, inputs[channel] + offset, numSamples);
                channelPointers[channel] = out;
            }
            else if (description.inputOnlyChannelsAreReadOnly)
            {
                channelPointers[channel] = inputs[channel] + offset;
            }
            else
            {
                auto* copy = scratch.getWritePointer(channel);
                juce::FloatVectorOperations::copy(copy, inputs[channel] + offset, numSamples);
                channelPointers[channel] = copy;
            }
        }

        // No allocation: the buffer only refers to the pointers set above for this piece's length.
        processBuffer.setDataToReferTo(channelPointers.get(), numChannels, numSamples);
        processor->processBlock(processBuffer, midiMessages);
        // Any MIDI the processor leaves in the buffer is thrown away, since no events are
        // exchanged with the host.
        midiMessages.clear();
        return;
    }

    // Aliased buffers: read every input before writing any output.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Each channel works on a scratch copy: inputs are copied and channels without an input
        // are cleared, so every input is read before any output is written.
        auto* copy = scratch.getWritePointer(channel);
        if (channel < numIns)
            juce::FloatVectorOperations::copy(copy, inputs[channel] + offset, numSamples);
        else
            juce::FloatVectorOperations::clear(copy, numSamples);
        channelPointers[channel] = copy;
    }

    processBuffer.setDataToReferTo(channelPointers.get(), numChannels, numSamples);
    processor->processBlock(processBuffer, midiMessages);
    midiMessages.clear();

    // The results are copied back to the host's outputs only after processBlock has finished with
    // all the inputs.
    for (int channel = 0; channel < numOuts; ++channel)
        juce::FloatVectorOperations::copy(outputs[channel] + offset, scratch.getReadPointer(channel),
                                          numSamples);
}

juce::String EffectInstance::plainName(const juce::AudioProcessorParameter& parameter)
{
    // Hosts show these names as 8-bit text: a name beyond ASCII goes by its short name if it has one.
    auto name = parameter.getName(StringLength::paramTextPractical);
    // Any code point above 127 counts as non-ASCII.
    const auto ascii = [](const juce::String& text)
    {
        for (auto c : text)
            if (c > 127)
                return false;
        return true;
    };
    // For example, a tarvo::Parameter whose name has an accented letter and whose short name is
    // "Gain" is shown as "Gain". Other parameter types, or a parameter with an empty short name,
    // keep the full name.
    if (!ascii(name))
        if (auto* ours = dynamic_cast<const tarvo::Parameter*>(&parameter))
            if (ours->getShortName().isNotEmpty())
                name = ours->getShortName().substring(0, StringLength::paramTextPractical);
    return name;
}

juce::AudioProcessorParameter* EffectInstance::parameterAt(int32_t index) const noexcept
{
    // getParameters() returns a juce::Array, whose operator[] gives null for any index out of
    // range, negative ones included. Every caller relies on that null check.
    return processor->getParameters()[index];
}

void EffectInstance::setParameter(int32_t index, float value) noexcept
{
    // The host is the source of this change: the parameter tells its own
    // listeners through its realtime updater, and the host is not called back.
    if (auto* parameter = parameterAt(index))
        parameter->setValue(value);
}

float EffectInstance::getParameter(int32_t index) const noexcept
{
    // An unknown index reads as 0.
    if (auto* parameter = parameterAt(index))
        return parameter->getValue();
    return 0.0f;
}

//==============================================================================
intptr_t EffectInstance::getChunk(void** data, bool onlyCurrentProgram)
{
    // Without a slot to write the pointer to, nothing is serialised.
    if (data == nullptr)
        return 0;

    // The same block is reused, so the pointer handed to the host stays valid until the next
    // getChunk or until the instance is deleted.
    chunkMemory.reset();
    if (onlyCurrentProgram)
        processor->getCurrentProgramStateInformation(chunkMemory);
    else
        processor->getStateInformation(chunkMemory);

    *data = chunkMemory.getData();
    return static_cast<intptr_t>(chunkMemory.getSize());
}

intptr_t EffectInstance::setChunk(const void* data, intptr_t size, bool onlyCurrentProgram)
{
    // JUCE takes the size as an int, so larger chunks are refused rather than truncated.
    if (data == nullptr || size <= 0 || size > std::numeric_limits<int>::max())
        return 0;

    if (onlyCurrentProgram)
        processor->setCurrentProgramStateInformation(data, static_cast<int>(size));
    else
        processor->setStateInformation(data, static_cast<int>(size));
    return 1;
}

intptr_t EffectInstance::canDo(const char* text) const
{
    // The checks run in order: event names first, then the names answered "yes", then the exact
    // channel layout, then the names answered "no"; anything else gets dontKnow.
    if (isMidiOrEventQuery(text))
        return CanDo::no;

    static const char* const yesQueries[] = {"receiveVstTimeInfo", "plugAsChannelInsert", "plugAsSend"};
    for (const auto* query : yesQueries)
        if (std::strcmp(text, query) == 0)
            return CanDo::yes;

    // For example, 2 inputs and 2 outputs give "2in2out"; any other layout string is not answered
    // "yes".
    const auto layout =
        juce::String(description.numInputs) + "in" + juce::String(description.numOutputs) + "out";
    if (layout == text)
        return CanDo::yes;

    if (std::strcmp(text, "bypass") == 0 || std::strcmp(text, "offline") == 0 ||
        std::strcmp(text, "midiProgramNames") == 0)
        return CanDo::no;

    return CanDo::dontKnow;
}

intptr_t EffectInstance::fillPinProperties(PinProperties* pin, int index, bool isInput) const
{
    // Refuses a null struct and any pin index outside this direction's channel count.
    const auto count = isInput ? description.numInputs : description.numOutputs;
    if (pin == nullptr || index < 0 || index >= count)
        return 0;

    const auto& labels = isInput ? description.inputPinLabels : description.outputPinLabels;
    // Labels missing from the description are numbered from 1: pin index 2 without a label becomes
    // "Input 3" or "Output 3".
    const auto label = index < labels.size()
                           ? labels[index]
                           : juce::String(isInput ? "Input " : "Output ") + juce::String(index + 1);

    // The struct is zeroed so every field not set below reads as zero.
    std::memset(pin, 0, sizeof(PinProperties));
    copyToHostString(pin->label, label, StringLength::pinLabel - 1);
    copyToHostString(pin->shortLabel, label, StringLength::pinShortLabel - 1);
    pin->flags = PinFlags::isActive;
    // Even indices that have a partner are flagged as the first pin of a stereo pair. With 3 pins,
    // pin 0 is flagged, while pin 2 is not because it has no pin 3.
    const bool firstOfPair = index % 2 == 0 && index + 1 < count;
    if (firstOfPair)
        pin->flags |= PinFlags::isStereo;
    // The type depends only on whether the channel count is even, not on the pin's index.
    pin->arrangementType = (count % 2 == 0) ? SpeakerArrangementType::stereo : SpeakerArrangementType::mono;
    return 1;
}

// Hands the host pointers to member arrangements, valid for the instance's lifetime; they were
// filled once in the constructor.
intptr_t EffectInstance::getSpeakerArrangement(SpeakerArrangement** inputs, SpeakerArrangement** outputs)
{
    if (inputs == nullptr || outputs == nullptr)
        return 0;
    *inputs = &inputArrangement;
    *outputs = &outputArrangement;
    return 1;
}

intptr_t EffectInstance::setSpeakerArrangement(const SpeakerArrangement* inputs,
                                               const SpeakerArrangement* outputs) const
{
    // The channel layout is fixed: accept exactly it and refuse anything else.
    if (inputs == nullptr || outputs == nullptr)
        return 0;
    // Only the channel counts are compared; the arrangement types the host sends are not looked
    // at.
    return inputs->numChannels == description.numInputs && outputs->numChannels == description.numOutputs ? 1
                                                                                                          : 0;
}

intptr_t EffectInstance::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const
{
    // The host's callback takes a non-const record, so the const_cast lets const members such as
    // getPosition call the host.
    return host(const_cast<Effect*>(&effect), opcode, index, value, ptr, opt);
}

//==============================================================================
void EffectInstance::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    // The processor's parameter index is passed on unchanged, since host indices are indices into
    // getParameters().
    callHost(HostOpcode::automate, index, 0, nullptr, newValue);
}

void EffectInstance::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
    {
        // The record is updated before ioChanged, so a host rereading it finds the new latency.
        effect.initialDelay = processor->getLatencySamples();
        callHost(HostOpcode::ioChanged);
    }
    // Saving and deleting programs change their number; hosts read it from
    // the record when told to update their display.
    if (details.programChanged)
        effect.numPrograms = juce::jmax(1, processor->getNumPrograms());
    // Sent for every change the processor reports, not only for latency or program changes.
    callHost(HostOpcode::updateDisplay);
}

void EffectInstance::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    // beginEdit and endEdit bracket a user gesture, so the host can group the automation written
    // between them.
    callHost(HostOpcode::beginEdit, index);
}

void EffectInstance::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    callHost(HostOpcode::endEdit, index);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> EffectInstance::getPosition() const
{
    // These flags tell the host which fields to fill; the transport bits read below are used
    // whatever was asked for.
    constexpr auto wanted = TimeInfoFlags::ppqPosValid | TimeInfoFlags::tempoValid |
                            TimeInfoFlags::barsValid | TimeInfoFlags::timeSigValid |
                            TimeInfoFlags::cyclePosValid;
    // The host answers with a pointer to its time record, or 0 when it has none, in which case the
    // position is empty.
    const auto* info = reinterpret_cast<const TimeInfo*>(callHost(HostOpcode::getTime, 0, wanted));
    if (info == nullptr)
        return {};

    PositionInfo position;
    position.setTimeInSamples(static_cast<juce::int64>(info->samplePos));
    // Seconds are derived from samples: 88200 samples at 44100 Hz give 2 s. With no valid sample
    // rate the time in seconds stays unset.
    if (info->sampleRate > 0.0)
        position.setTimeInSeconds(info->samplePos / info->sampleRate);
    if ((info->flags & TimeInfoFlags::tempoValid) != 0)
        position.setBpm(info->tempo);
    if ((info->flags & TimeInfoFlags::timeSigValid) != 0)
        position.setTimeSignature(TimeSignature{info->timeSigNumerator, info->timeSigDenominator});
    if ((info->flags & TimeInfoFlags::ppqPosValid) != 0)
        position.setPpqPosition(info->ppqPos);
    if ((info->flags & TimeInfoFlags::barsValid) != 0)
        position.setPpqPositionOfLastBarStart(info->barStartPos);
    if ((info->flags & TimeInfoFlags::cyclePosValid) != 0)
        position.setLoopPoints(LoopPoints{info->cycleStartPos, info->cycleEndPos});
    // Playing, recording and looping are always set, reading false when their flag is clear.
    position.setIsPlaying((info->flags & TimeInfoFlags::transportPlaying) != 0);
    position.setIsRecording((info->flags & TimeInfoFlags::transportRecording) != 0);
    position.setIsLooping((info->flags & TimeInfoFlags::transportCycleActive) != 0);
    return position;
}
} // namespace tarvo::vst2
