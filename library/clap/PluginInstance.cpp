/*
 * Wraps a JUCE processor as one CLAP plug-in instance. The constructor fills the Plugin record
 * with captureless trampolines that recover the instance from pluginData, and getExtension hands
 * out static tables built the same way. Audio arrives in process, which maps the host's ports onto
 * the processor's four inputs (A then B) and two outputs, splits each block at parameter events
 * and passes pieces no longer than maxPiece to processPiece. Edits made in the processor go the
 * other way through the outgoing queue, drained in process or flush. activate must succeed before
 * processing, and the port configuration can change only while inactive.
 */
#include "clap/PluginInstance.h"

#include "processor/Parameter.h"
#include "util/xml/LenientXml.h"
#include "vst2/PluginModuleHandle.h"

#include <cmath>
#include <cstring>

#if !defined(NDEBUG) && !defined(TARVO_CLAP_THREAD_CHECKS)
// Checks default on in builds without NDEBUG unless the macro is already set; when off, the expect
// functions do nothing.
#define TARVO_CLAP_THREAD_CHECKS 1
#endif

namespace tarvo::clap
{
namespace
{
// Upper bound for one piece handed to the processor, so the scratch and silence buffers stay
// bounded however large a host's maxFrames is.
constexpr int largestBlock = 1 << 20;
// A state larger than this is no state of ours: refused before it is all read.
constexpr size_t largestState = 16 * 1024 * 1024;
constexpr int numProcessorInputs = 4; // A on 0 and 1, B on 2 and 3
constexpr int numProcessorOutputs = 2;

// Clears the whole field, then copies at most size - 1 bytes, so the last byte stays a terminator;
// longer text is cut.
void copyName(char* destination, size_t size, const std::string& text)
{
    std::memset(destination, 0, size);
    std::strncpy(destination, text.c_str(), size - 1);
}

/** Copies UTF-8 text into a host's buffer without cutting a character in two. */
bool copyText(char* buffer, uint32_t capacity, const juce::String& text)
{
    if (buffer == nullptr || capacity == 0)
        return false;
    const auto* utf8 = text.toRawUTF8();
    size_t length = std::strlen(utf8);
    // When the text does not fit, back up from the cut over UTF-8 continuation bytes (10xxxxxx).
    // Example: "abé" is 61 62 C3 A9; with capacity 4 the cut starts at 3, byte A9 is a
    // continuation, so length drops to 2 and only "ab" is written.
    if (length >= capacity)
    {
        length = capacity - 1;
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xc0) == 0x80)
            --length;
    }
    std::memcpy(buffer, utf8, length);
    buffer[length] = '\0';
    return true;
}

// Yields null when there is no host, no getExtension, or no such extension; callers keep the null
// and check it before each use.
template <typename Extension> const Extension* hostExtension(const Host* host, const char* id)
{
    if (host == nullptr || host->getExtension == nullptr)
        return nullptr;
    return static_cast<const Extension*>(host->getExtension(host, id));
}
} // namespace

//==============================================================================
PluginInstance::PluginInstance(const Host* h, const ClientDescription& d, const PluginDescriptor* descriptor)
    : host(h)
    , description(d)
{
    // JUCE reads this static while the processor is constructed, so it is set just before
    // createProcessor.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.reset(description.createProcessor());
    // Processors that implement OutOfPlaceProcessor take separate input and output pointers; the
    // rest go through processBlock on a scratch buffer.
    outOfPlace = dynamic_cast<OutOfPlaceProcessor*>(processor.get());
    // Gives the processor its four-in, two-out layout from the start; activate sets it again with
    // the host's rate and block size.
    processor->setPlayConfigDetails(numProcessorInputs, numProcessorOutputs, 48000.0, 1024);
    // Listening routes parameter edits and gestures made in the processor into the outgoing queue.
    processor->addListener(this);

    record.desc = descriptor;
    // The callbacks below cannot capture, so they reach this object only through pluginData, via
    // from().
    record.pluginData = this;
    record.init = [](const Plugin* p) { return from(p)->init(); };
    // The record lives inside the instance, so the Plugin pointer is gone once destroy returns.
    record.destroy = [](const Plugin* p) { delete from(p); };
    record.activate = [](const Plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    { return from(p)->activate(rate, minFrames, maxFrames); };
    record.deactivate = [](const Plugin* p) { from(p)->deactivate(); };
    record.startProcessing = [](const Plugin* p) { return from(p)->startProcessing(); };
    record.stopProcessing = [](const Plugin* p) { from(p)->stopProcessing(); };
    record.reset = [](const Plugin* p) { from(p)->reset(); };
    // A null Process is answered with an error rather than dereferenced.
    record.process = [](const Plugin* p, const Process* process)
    { return process != nullptr ? from(p)->process(*process) : ProcessResult::error; };
    record.getExtension = [](const Plugin* p, const char* id) { return from(p)->getExtension(id); };
    record.onMainThread = [](const Plugin*) {};
}

PluginInstance::~PluginInstance()
{
    // The editor goes first, while the processor it shows still exists.
    editor.reset();
    // Deleting the processor deletes its program list: not while a message of
    // ours may still be reading it.
    const vst2::ClientMessageThread::ScopedHostCall call(*messageThread);
    processor->removeListener(this);
    // Only a prepared processor is released, as in deactivate.
    if (active)
        processor->releaseResources();
    processor.reset();
}

PluginInstance* PluginInstance::from(const Plugin* plugin) noexcept
{
    return static_cast<PluginInstance*>(plugin->pluginData);
}

bool PluginInstance::init()
{
    expectMainThread("init");
    // Any of these may be null; the thread checks and requestFlush test them before use.
    hostParams = hostExtension<HostParams>(host, paramsId);
    threadCheck = hostExtension<HostThreadCheck>(host, threadCheckId);
    hostLog = hostExtension<HostLog>(host, logId);
    hostState = hostExtension<HostState>(host, stateId);
    return processor != nullptr;
}

bool PluginInstance::activate(double sampleRate, uint32_t, uint32_t maxFrames)
{
    expectMainThread("activate");
    // !(sampleRate > 0.0) also rejects NaN; a second activate without deactivate fails instead of
    // preparing twice.
    if (active || !(sampleRate > 0.0) || maxFrames == 0)
        return false;
    // Example: maxFrames 4096 gives pieces of up to 4096; maxFrames 2^21 gives 2^20, and process
    // splits larger blocks.
    maxPiece = static_cast<int>(juce::jmin<uint32_t>(maxFrames, largestBlock));
    silence.assign(static_cast<size_t>(maxPiece), 0.0f);
    // Four channels take copies of the inputs; a fifth receives the right side when the host's
    // output is mono.
    scratch.setSize(numProcessorInputs + 1, maxPiece, false, true, false);
    // Room in the MIDI buffer is reserved here, during activation, not in process.
    midi.ensureSize(256);
    processor->setPlayConfigDetails(numProcessorInputs, numProcessorOutputs, sampleRate, maxPiece);
    processor->prepareToPlay(sampleRate, maxPiece);
    active = true;
    return true;
}

void PluginInstance::deactivate()
{
    expectMainThread("deactivate");
    if (active)
        processor->releaseResources();
    active = false;
}

bool PluginInstance::startProcessing()
{
    expectAudioThread("start_processing");
    // Processing can start only after a successful activate.
    return active;
}

void PluginInstance::stopProcessing()
{
    expectAudioThread("stop_processing");
}

void PluginInstance::reset()
{
    expectAudioThread("reset");
}

//==============================================================================
ProcessStatus PluginInstance::process(const Process& p) noexcept
{
    expectAudioThread("process");
    // Without a prepared processor or a usable first output the block is refused as an error.
    if (!active || p.audioOutputsCount < 1 || p.audioOutputs == nullptr ||
        p.audioOutputs[0].data32 == nullptr || p.audioOutputs[0].channelCount < 1)
        return ProcessResult::error;

    juce::ScopedNoDenormals noDenormals;
    // Follows the render extension's latest mode, read once per block.
    processor->setNonRealtime(offline.load(std::memory_order_relaxed));

    // A missing port or channel reads silence: a host that feeds main ports
    // only (or fewer channels than declared) gets A alone.
    const auto channel = [&p](uint32_t port, uint32_t index) -> const float*
    {
        if (port >= p.audioInputsCount || p.audioInputs == nullptr)
            return nullptr;
        const auto& buffer = p.audioInputs[port];
        if (buffer.data32 == nullptr || buffer.channelCount == 0)
            return nullptr;
        // A mono port feeds both sides.
        return buffer.data32[juce::jmin(index, buffer.channelCount - 1)];
    };
    const float* ins[numProcessorInputs];
    // In the four-channel configuration A and B share port 0. Example: a three-channel port gives
    // inputs from channels 0, 1, 2, 2, so B's one channel feeds both its sides; with two channels
    // B is null and reads silence.
    if (config == fourChannelConfig)
    {
        const auto count =
            p.audioInputsCount > 0 && p.audioInputs != nullptr ? p.audioInputs[0].channelCount : 0u;
        ins[0] = channel(0, 0);
        ins[1] = channel(0, 1);
        ins[2] = count >= 3 ? channel(0, 2) : nullptr;
        ins[3] = count >= 4 ? channel(0, 3) : ins[2];
    }
    else
    {
        ins[0] = channel(0, 0);
        ins[1] = channel(0, 1);
        ins[2] = channel(1, 0);
        ins[3] = channel(1, 1);
    }
    const auto& output = p.audioOutputs[0];
    float* outs[numProcessorOutputs] = {output.data32[0],
                                        output.channelCount > 1 ? output.data32[1] : nullptr};
    if (outs[0] == nullptr)
        return ProcessResult::error;
    // The right output then lands in scratch channel 4 and is dropped.
    if (outs[1] == nullptr)
        outs[1] = scratch.getWritePointer(numProcessorInputs); // a mono output takes the left side

    const auto frames = p.framesCount;
    const auto numEvents = p.inEvents != nullptr && p.inEvents->size != nullptr && p.inEvents->get != nullptr
                               ? p.inEvents->size(p.inEvents)
                               : 0u;
    uint32_t nextEvent = 0;
    // Example: 512 frames with value events at times 0 and 100 and maxPiece 4096: the event at 0
    // is applied and the first piece covers 0 to 100; then the event at 100 is applied and the
    // second piece covers 100 to 512. An event read as null is skipped but still counted.
    for (uint32_t position = 0; position < frames;)
    {
        // Events at or before this point take effect here; the block is split at the next one.
        uint32_t end = frames;
        while (nextEvent < numEvents)
        {
            const auto* event = p.inEvents->get(p.inEvents, nextEvent);
            if (event != nullptr && event->time > position)
            {
                end = juce::jmin(end, event->time);
                break;
            }
            if (event != nullptr)
                applyEvent(*event);
            ++nextEvent;
        }
        // Caps each piece at maxPiece, the length the scratch and silence buffers hold.
        end = juce::jmin(end, position + static_cast<uint32_t>(maxPiece));

        const float* pieceIns[numProcessorInputs];
        for (int c = 0; c < numProcessorInputs; ++c)
            pieceIns[c] = ins[c] != nullptr ? ins[c] + position : silence.data();
        // The scratch channel holds only maxPiece samples, so a mono output's right side is not
        // advanced by position; each piece simply overwrites it.
        float* pieceOuts[numProcessorOutputs] = {
            outs[0] + position,
            outs[1] == scratch.getWritePointer(numProcessorInputs) ? outs[1] : outs[1] + position};
        processPiece(pieceIns, pieceOuts, static_cast<int>(end - position));
        position = end;
    }
    // Events past the block's end (a host's mistake) still count.
    for (; nextEvent < numEvents; ++nextEvent)
        if (const auto* event = p.inEvents->get(p.inEvents, nextEvent))
            applyEvent(*event);

    // Clearing the mask tells the host no output channel is constant.
    p.audioOutputs[0].constantMask = 0;
    // Edits queued since the last block leave with this block's output events.
    outgoing.drainInto(p.outEvents);
    return ProcessResult::continueProcessing;
}

void PluginInstance::processPiece(const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    // The processor may write an output over its own input; an output that is
    // another input, or the other output, needs the inputs read first.
    bool aliased = outputs[0] == outputs[1];
    // Example: with the in-place pair, output 0 is input 0, which is allowed; if output 0 were
    // input 2 (B's left), writing it would spoil B before it is read, so that counts as aliased.
    for (int out = 0; out < numProcessorOutputs; ++out)
        for (int in = 0; in < numProcessorInputs; ++in)
            aliased = aliased || (in != out && inputs[in] == outputs[out]);

    if (outOfPlace != nullptr && !aliased)
    {
        outOfPlace->processOutOfPlace(inputs, outputs, numSamples);
        return;
    }

    // Copies serve both the aliased case and processBlock, which reads A and B from scratch
    // channels 0 to 3 and writes its output over channels 0 and 1.
    const float* copied[numProcessorInputs];
    for (int c = 0; c < numProcessorInputs; ++c)
    {
        auto* copy = scratch.getWritePointer(c);
        juce::FloatVectorOperations::copy(copy, inputs[c], numSamples);
        copied[c] = copy;
    }
    if (outOfPlace != nullptr)
    {
        outOfPlace->processOutOfPlace(copied, outputs, numSamples);
        return;
    }
    // The buffer borrows the scratch pointers; midi goes in empty and is cleared after the call.
    juce::AudioBuffer<float> buffer(scratch.getArrayOfWritePointers(), numProcessorInputs, numSamples);
    processor->processBlock(buffer, midi);
    midi.clear();
    // An output that already is that scratch channel is not copied onto itself.
    for (int c = 0; c < numProcessorOutputs; ++c)
        if (outputs[c] != scratch.getWritePointer(c))
            juce::FloatVectorOperations::copy(outputs[c], scratch.getReadPointer(c), numSamples);
}

void PluginInstance::applyEvent(const EventHeader& event) noexcept
{
    // Only core-space value events are read, and the size check comes before the header is
    // reinterpreted as the larger ParamValueEvent; gestures, notes and transport are ignored.
    if (event.spaceId != coreEventSpaceId || event.type != EventType::paramValue ||
        event.size < sizeof(ParamValueEvent))
        return;
    const auto& change = reinterpret_cast<const ParamValueEvent&>(event);
    // The host is the source of this change: the parameter tells its own
    // listeners through its realtime updater, and the host is not told back.
    if (auto* parameter = parameterWithId(change.paramId))
        if (std::isfinite(change.value))
            parameter->setValue(static_cast<float>(juce::jlimit(0.0, 1.0, change.value)));
}

void PluginInstance::flush(const InputEvents* in, const OutputEvents* out) noexcept
{
    // Events are applied in list order, then queued edits are sent, without any audio being
    // processed.
    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size(in);
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* event = in->get(in, i))
                applyEvent(*event);
    }
    outgoing.drainInto(out);
}

//==============================================================================
uint32_t PluginInstance::portCount(bool isInput) const
{
    // One stereo output; inputs are either one four-channel port or a main port plus a side-chain
    // port.
    if (!isInput)
        return 1;
    return config == fourChannelConfig ? 1 : 2;
}

bool PluginInstance::portInfo(uint32_t index, bool isInput, AudioPortInfo* info) const
{
    if (info == nullptr || index >= portCount(isInput))
        return false;
    // Zeroing first leaves unused fields zero and the name terminated.
    std::memset(info, 0, sizeof(AudioPortInfo));
    info->id = index;
    info->channelCount = 2;
    info->portType = portStereo;
    info->inPlacePair = invalidId;
    if (!isInput)
    {
        copyName(info->name, nameSize, description.outputName);
        info->flags = AudioPortFlags::isMain;
        // In the side-chain configuration the output may share memory with main input 0, a pairing
        // processPiece accepts.
        info->inPlacePair = config == sideChainConfig ? 0 : invalidId;
        return true;
    }
    // The combined port has no standard port type, so portType stays null.
    if (config == fourChannelConfig)
    {
        copyName(info->name, nameSize, description.mainInputName + " + " + description.sideChainName);
        info->flags = AudioPortFlags::isMain;
        info->channelCount = 4;
        info->portType = nullptr;
        return true;
    }
    copyName(info->name, nameSize, index == 0 ? description.mainInputName : description.sideChainName);
    // The side-chain port carries no flags, so it is not main.
    info->flags = index == 0 ? AudioPortFlags::isMain : 0;
    info->inPlacePair = index == 0 ? 0 : invalidId;
    return true;
}

uint32_t PluginInstance::configCount() const
{
    // Config ids are the indices configInfo hands out; the four-channel one exists only when the
    // description offers it.
    return description.offerFourChannelInput ? 2 : 1;
}

bool PluginInstance::configInfo(uint32_t index, AudioPortsConfig* info) const
{
    if (info == nullptr || index >= configCount())
        return false;
    std::memset(info, 0, sizeof(AudioPortsConfig));
    info->id = index;
    const bool four = index == fourChannelConfig;
    copyName(info->name, nameSize,
             four ? description.mainInputName + " and " + description.sideChainName +
                        " on one four-channel input"
                  : description.mainInputName + " with " + description.sideChainName + " as side-chain");
    info->inputPortCount = four ? 1 : 2;
    info->outputPortCount = 1;
    info->hasMainInput = true;
    info->mainInputChannelCount = four ? 4 : 2;
    info->mainInputPortType = four ? nullptr : portStereo;
    info->hasMainOutput = true;
    info->mainOutputChannelCount = 2;
    info->mainOutputPortType = portStereo;
    return true;
}

bool PluginInstance::selectConfig(Id configId)
{
    expectMainThread("audio_ports_config.select");
    // The layout may change only while inactive, since process maps ports from it on every block.
    if (active || configId >= configCount())
        return false;
    config = configId;
    return true;
}

//==============================================================================
juce::AudioProcessorParameter* PluginInstance::parameterWithId(Id id) const noexcept
{
    // The id is the registration index: new parameters only ever come after.
    const auto& parameters = processor->getParameters();
    return id < static_cast<Id>(parameters.size()) ? parameters.getUnchecked(static_cast<int>(id)) : nullptr;
}

bool PluginInstance::paramInfo(uint32_t index, ParamInfo* info) const
{
    // Parameter ids and indices are the same number, so the index passes straight through.
    auto* parameter = parameterWithId(index);
    if (info == nullptr || parameter == nullptr)
        return false;
    std::memset(info, 0, sizeof(ParamInfo));
    info->id = index;
    info->flags = parameter->isAutomatable() ? ParamFlags::isAutomatable : 0u;
    const auto steps = parameter->getNumSteps();
    if (parameter->isDiscrete() || parameter->isBoolean() || steps == 1)
        info->flags |= ParamFlags::isStepped;
    // The name is asked for at most nameSize - 1 characters, then cut on a character boundary by
    // copyText.
    copyText(info->name, nameSize, parameter->getName(static_cast<int>(nameSize) - 1));
    // Normalised values, as VST 2 hosts see them: the level's skew shapes the host's lanes.
    info->minValue = 0.0;
    info->maxValue = 1.0;
    // The default is normalised as well, matching the 0 to 1 range.
    info->defaultValue = parameter->getDefaultValue();
    return true;
}

bool PluginInstance::valueToText(Id id, double value, char* buffer, uint32_t capacity) const
{
    auto* parameter = parameterWithId(id);
    if (parameter == nullptr || !std::isfinite(value))
        return false;
    const auto normalised = static_cast<float>(juce::jlimit(0.0, 1.0, value));
    juce::String text;
    // Our own parameters format their real-world value themselves; others, or an empty result,
    // fall back to JUCE's text plus unit label, trimmed so an empty label leaves no trailing
    // space.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        if (auto* ours = dynamic_cast<const tarvo::Parameter*>(parameter))
            text = ours->userValueToText(ranged->convertFrom0to1(normalised));
    if (text.isEmpty())
        text = parameter->getText(normalised, static_cast<int>(capacity)) + " " + parameter->getLabel();
    return copyText(buffer, capacity, text.trim());
}

bool PluginInstance::textToValue(Id id, const char* text, double* value) const
{
    auto* parameter = parameterWithId(id);
    if (parameter == nullptr || text == nullptr || value == nullptr)
        return false;
    const auto typed = juce::String::fromUTF8(text).trim();
    // A stepped parameter's own texts ("A", "B", "On", "Off") first. Our
    // parameters count the intervals of their grid, JUCE's discrete ones their values.
    const auto steps = parameter->getNumSteps();
    // Example: a JUCE choice of three values is discrete with 3 steps, so intervals is 2 and the
    // candidates are 0, 0.5 and 1; a grid reporting 3 steps as intervals yields 0, 1/3, 2/3 and 1.
    // More than 64 intervals skips this search.
    const auto intervals = parameter->isDiscrete() ? steps - 1 : steps;
    if (intervals >= 1 && intervals <= 64)
    {
        for (int step = 0; step <= intervals; ++step)
        {
            const auto normalised = static_cast<double>(step) / intervals;
            char shown[nameSize];
            // Each candidate's text comes from valueToText and is matched case-insensitively
            // against what was typed.
            if (valueToText(id, normalised, shown, sizeof(shown)) &&
                typed.equalsIgnoreCase(juce::String::fromUTF8(shown)))
            {
                *value = normalised;
                return true;
            }
        }
    }
    // Else a number in the parameter's units, with or without them.
    if (typed.isEmpty() || !(juce::CharacterFunctions::isDigit(typed[0]) || typed[0] == '-' ||
                             typed[0] == '+' || typed[0] == '.'))
        return false;
    *value = juce::jlimit(0.0f, 1.0f, parameter->getValueForText(typed));
    return true;
}

//==============================================================================
bool PluginInstance::saveState(const OutputStream* stream)
{
    expectMainThread("state.save");
    if (stream == nullptr || stream->write == nullptr)
        return false;
    juce::MemoryBlock block;
    {
        // The state is read inside the same programsAndState host call that loadState uses.
        const vst2::ClientMessageThread::ScopedHostCall call(*messageThread,
                                                             vst2::HostCallKind::programsAndState);
        processor->getStateInformation(block);
    }
    const auto* data = static_cast<const char*>(block.getData());
    // A stream may take fewer bytes than offered, so writing resumes where it stopped; a result of
    // 0 or less fails, which also ends a stream that would never progress.
    for (size_t written = 0; written < block.getSize();)
    {
        const auto n = stream->write(stream, data + written, block.getSize() - written);
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool PluginInstance::loadState(const InputStream* stream)
{
    expectMainThread("state.load");
    if (stream == nullptr || stream->read == nullptr)
        return false;
    juce::MemoryBlock block;
    char piece[4096];
    for (;;)
    {
        const auto n = stream->read(stream, piece, sizeof(piece));
        // A count above what was asked for is treated as an error, like a negative one.
        if (n < 0 || n > static_cast<int64_t>(sizeof(piece)))
            return false;
        if (n == 0)
            break;
        // Example: with 16 MiB minus 100 bytes already held, a 4096-byte piece would pass the
        // limit, so loading fails before appending it.
        if (block.getSize() + static_cast<size_t>(n) > largestState)
            return false;
        block.append(piece, static_cast<size_t>(n));
    }
    // What the other formats' readers would refuse is refused here, and the state stays as it was.
    const auto document = LenientXml::parse(block.getData(), block.getSize());
    // The whole block is checked before the processor sees it, so a refused state leaves the
    // current one in place.
    if (document == nullptr || !document->hasTagName("state"))
        return false;
    const vst2::ClientMessageThread::ScopedHostCall call(*messageThread,
                                                         vst2::HostCallKind::programsAndState);
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    return true;
}

//==============================================================================
bool PluginInstance::guiCreate(const char* api, bool isFloating)
{
    expectMainThread("gui.create");
#ifdef _WIN32
    const char* ours = windowApiWin32;
#else
    const char* ours = windowApiX11;
#endif
    // Only an embedded window of the platform's own API, only for a processor with an editor, and
    // one editor at a time.
    if (isFloating || api == nullptr || std::strcmp(api, ours) != 0 || !processor->hasEditor() ||
        editor != nullptr)
        return false;
    editor = std::make_unique<vst2::EffectEditor>(*processor, *messageThread, [](int, int) {});
    // Creation counts only when the new editor reports a rectangle.
    return editor->getRect() != nullptr;
}

void PluginInstance::guiDestroy()
{
    expectMainThread("gui.destroy");
    editor.reset();
}

bool PluginInstance::guiGetSize(uint32_t* width, uint32_t* height)
{
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    // The size is read from the editor's rectangle each time, not stored here.
    const auto* rect = editor->getRect();
    if (rect == nullptr)
        return false;
    *width = static_cast<uint32_t>(rect->right - rect->left);
    *height = static_cast<uint32_t>(rect->bottom - rect->top);
    return true;
}

bool PluginInstance::guiSetParent(const Window* window)
{
    expectMainThread("gui.set_parent");
    if (editor == nullptr || window == nullptr || window->api == nullptr)
        return false;
#ifdef _WIN32
    void* parent = window->win32;
#else
    // An X11 window is an integer id; it reaches open as a pointer-sized value.
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
#endif
    return editor->open(parent);
}

bool PluginInstance::guiShow()
{
    // Reports true only once the editor has been opened into a parent.
    return editor != nullptr && editor->isOpen();
}

bool PluginInstance::guiHide()
{
    // Hiding does nothing beyond reporting that an editor exists.
    return editor != nullptr;
}

//==============================================================================
const void* PluginInstance::getExtension(const char* extensionId) const
{
    if (extensionId == nullptr)
        return nullptr;

    // These tables are static and shared by every instance; each entry finds its own instance
    // through from(p).
    static const PluginAudioPorts audioPorts{
        [](const Plugin* p, bool isInput) { return from(p)->portCount(isInput); },
        [](const Plugin* p, uint32_t index, bool isInput, AudioPortInfo* info)
        { return from(p)->portInfo(index, isInput, info); }};
    static const PluginAudioPortsConfig audioPortsConfig{
        [](const Plugin* p) { return from(p)->configCount(); },
        [](const Plugin* p, uint32_t index, AudioPortsConfig* info)
        { return from(p)->configInfo(index, info); },
        [](const Plugin* p, Id configId) { return from(p)->selectConfig(configId); }};
    static const PluginParams params{
        [](const Plugin* p) { return static_cast<uint32_t>(from(p)->processor->getParameters().size()); },
        [](const Plugin* p, uint32_t index, ParamInfo* info) { return from(p)->paramInfo(index, info); },
        [](const Plugin* p, Id id, double* value)
        {
            auto* parameter = from(p)->parameterWithId(id);
            if (parameter == nullptr || value == nullptr)
                return false;
            *value = parameter->getValue();
            return true;
        },
        [](const Plugin* p, Id id, double value, char* buffer, uint32_t capacity)
        { return from(p)->valueToText(id, value, buffer, capacity); },
        [](const Plugin* p, Id id, const char* text, double* value)
        { return from(p)->textToValue(id, text, value); },
        [](const Plugin* p, const InputEvents* in, const OutputEvents* out) { from(p)->flush(in, out); }};
    static const PluginState state{
        [](const Plugin* p, const OutputStream* s) { return from(p)->saveState(s); },
        [](const Plugin* p, const InputStream* s) { return from(p)->loadState(s); }};
    static const PluginLatency latency{[](const Plugin* p) {
        // A negative latency from the processor is reported as 0.
        return static_cast<uint32_t>(juce::jmax(0, from(p)->processor->getLatencySamples()));
    }};
    static const PluginTail tail{
        [](const Plugin* p)
        {
            const auto* self = from(p);
            const auto seconds = self->processor->getTailLengthSeconds();
            // Example: a 1.5-second tail at 48000 Hz gives ceil(72000) = 72000 samples; zero or
            // negative tails report 0.
            return seconds > 0.0
                       ? static_cast<uint32_t>(std::ceil(seconds * self->processor->getSampleRate()))
                       : 0u;
        }};
    // hasHardRealtimeRequirement always answers false; set accepts only the two known modes and
    // stores the choice for process to read.
    static const PluginRender render{[](const Plugin*) { return false; },
                                     [](const Plugin* p, int32_t mode)
                                     {
                                         if (mode != RenderMode::realtime && mode != RenderMode::offline)
                                             return false;
                                         from(p)->offline = mode == RenderMode::offline;
                                         return true;
                                     }};
    static const PluginGui gui{
        [](const Plugin*, const char* api, bool isFloating)
        {
#ifdef _WIN32
            return !isFloating && api != nullptr && std::strcmp(api, windowApiWin32) == 0;
#else
            return !isFloating && api != nullptr && std::strcmp(api, windowApiX11) == 0;
#endif
        },
        [](const Plugin*, const char** api, bool* isFloating)
        {
            if (api == nullptr || isFloating == nullptr)
                return false;
#ifdef _WIN32
            *api = windowApiWin32;
#else
            *api = windowApiX11;
#endif
            *isFloating = false;
            return true;
        },
        [](const Plugin* p, const char* api, bool isFloating) { return from(p)->guiCreate(api, isFloating); },
        [](const Plugin* p) { from(p)->guiDestroy(); },
        [](const Plugin*, double) { return false; }, // the host's scale is the system's
        [](const Plugin* p, uint32_t* width, uint32_t* height) { return from(p)->guiGetSize(width, height); },
        [](const Plugin*) { return false; },
        [](const Plugin*, GuiResizeHints*) { return false; },
        [](const Plugin*, uint32_t*, uint32_t*) { return false; },
        [](const Plugin* p, uint32_t width, uint32_t height)
        {
            // canResize answers false, so setSize succeeds only when the requested size already
            // equals the editor's.
            uint32_t w = 0, h = 0;
            return from(p)->guiGetSize(&w, &h) && w == width && h == height;
        },
        [](const Plugin* p, const Window* window) { return from(p)->guiSetParent(window); },
        [](const Plugin*, const Window*) { return false; },
        [](const Plugin*, const char*) {},
        [](const Plugin* p) { return from(p)->guiShow(); },
        [](const Plugin* p) { return from(p)->guiHide(); }};

    const struct
    {
        const char* id;
        const void* extension;
    } extensions[] = {{audioPortsId, &audioPorts}, {audioPortsConfigId, &audioPortsConfig},
                      {paramsId, &params},         {stateId, &state},
                      {latencyId, &latency},       {tailId, &tail},
                      {renderId, &render},         {guiId, &gui}};
    for (const auto& entry : extensions)
        if (std::strcmp(extensionId, entry.id) == 0)
            return entry.id == audioPortsConfigId && !description.offerFourChannelInput ? nullptr
                                                                                        : entry.extension;
    return nullptr;
}

//==============================================================================
void PluginInstance::expectMainThread(const char* call) const noexcept
{
#if TARVO_CLAP_THREAD_CHECKS
    // Logs only when the host offers both thread-check and log; the call goes ahead either way.
    if (threadCheck != nullptr && hostLog != nullptr && !threadCheck->isMainThread(host))
        hostLog->log(host, LogSeverity::hostMisbehaving,
                     (juce::String(call) + " called off the main thread").toRawUTF8());
#else
    juce::ignoreUnused(call);
#endif
}

void PluginInstance::expectAudioThread(const char* call) const noexcept
{
#if TARVO_CLAP_THREAD_CHECKS
    if (threadCheck != nullptr && hostLog != nullptr && !threadCheck->isAudioThread(host))
        hostLog->log(host, LogSeverity::hostMisbehaving,
                     (juce::String(call) + " called off the audio thread").toRawUTF8());
#else
    juce::ignoreUnused(call);
#endif
}

//==============================================================================
void PluginInstance::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    // Values queued here are normalised, like those getValue and paramInfo report; a full queue
    // drops the edit, and the host is asked to flush either way.
    outgoing.push(OutgoingParamEvents::Kind::value, static_cast<Id>(index), newValue);
    requestFlush();
}

void PluginInstance::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    outgoing.push(OutgoingParamEvents::Kind::begin, static_cast<Id>(index), 0.0);
    requestFlush();
}

void PluginInstance::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    outgoing.push(OutgoingParamEvents::Kind::end, static_cast<Id>(index), 0.0);
    requestFlush();
}

void PluginInstance::requestFlush() const
{
    if (hostParams != nullptr && hostParams->requestFlush != nullptr)
        hostParams->requestFlush(host);
}

//==============================================================================
const PluginFactory* singlePluginFactory(const ClientDescription& description)
{
    // Holds the descriptor and factory that the captureless lambdas below reach through the
    // static.
    struct Single
    {
        const ClientDescription* description = nullptr;
        std::vector<const char*> features;
        PluginDescriptor descriptor{};
        PluginFactory factory{};
    };
    // Built once, on the first call, from that call's description; later calls return the same
    // factory whatever they pass.
    static Single single = [&description]
    {
        Single s;
        s.description = &description;
        for (const auto& feature : description.features)
            s.features.push_back(feature.c_str());
        // The features array ends with a null entry, as the descriptor requires.
        s.features.push_back(nullptr);
        s.descriptor = {interfaceVersion,
                        description.id.c_str(),
                        description.name.c_str(),
                        description.vendor.c_str(),
                        description.url.c_str(),
                        "",
                        "",
                        description.version.c_str(),
                        description.description.c_str(),
                        nullptr};
        s.factory.getPluginCount = [](const PluginFactory*) { return 1u; };
        s.factory.getPluginDescriptor = [](const PluginFactory*, uint32_t index) -> const PluginDescriptor*
        { return index == 0 ? &single.descriptor : nullptr; };
        s.factory.createPlugin = [](const PluginFactory*, const Host* host,
                                    const char* pluginId) -> const Plugin*
        {
            // Refused for a null host or id, another plug-in's id, a host whose major version is
            // below 1, or a description with no way to make a processor.
            if (host == nullptr || pluginId == nullptr || std::strcmp(pluginId, single.descriptor.id) != 0 ||
                !isCompatible(host->clapVersion) || !single.description->createProcessor)
                return nullptr;
            vst2::rememberPluginModule();
            // The instance owns itself from here; the host frees it through the record's destroy.
            auto* instance = new PluginInstance(host, *single.description, &single.descriptor);
            return instance->getPlugin();
        };
        return s;
    }();
    // Set after construction, so it points into the static's own vector rather than the lambda's
    // local one.
    single.descriptor.features = single.features.data();
    return &single.factory;
}
} // namespace tarvo::clap
