/*
 * Loads a VST 2 plug-in module, creates its effect through the entry point, and wraps the
 * dispatcher and function pointers in calls that range-check indices and sizes. load() refuses
 * records and declared counts outside HostLimits, then sends open, sample rate and block size.
 * resume() builds the channel buffers that process() copies through in pieces no longer than the
 * block size, and the rate and block-size setters suspend around their change. The plug-in calls
 * back through hostCallback, which finds this host through the effect's user field and answers in
 * answerHost, logging notifications in eventLog; text and chunk readers note breaches of the
 * interface in problems.
 */
#include "HostedEffect.h"

#include "GuardedText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tarvo::vst2host
{
namespace op = vst2::PluginOpcode;

namespace
{
// Returns the part of path before its last slash: "/a/b.so" gives "/a", "/b.so" gives "/", and
// "b.so" gives "."; only '/' counts as a separator.
std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Zero passes, so an effect with no inputs, parameters or programs is accepted.
bool countInRange(int32_t count, int32_t limit) noexcept
{
    return count >= 0 && count <= limit;
}

// Set in every time info the host hands out; setTransport only adds transport bits to these.
constexpr int32_t alwaysValidTimeFlags =
    vst2::TimeInfoFlags::ppqPosValid | vst2::TimeInfoFlags::tempoValid | vst2::TimeInfoFlags::timeSigValid;
} // namespace

HostedEffect::LoadResult HostedEffect::load(const std::string& path, const LoadOptions& options)
{
    // The negated comparison also refuses a NaN sample rate, since NaN > 0.0 is false.
    if (!(options.sampleRate > 0.0) || options.blockSize <= 0 || options.blockSize > HostLimits::maxBlockSize)
        return {nullptr, "invalid sample rate or block size"};

    auto opened = PluginModule::open(path, options.unloadOnClose);
    if (opened.module == nullptr)
        return {nullptr, opened.error};

    // Built before the entry point runs, so that createEffect can point hostBeingCreated at it for
    // callbacks made during creation.
    std::unique_ptr<HostedEffect> host(new HostedEffect(opened.module, options));
    auto* created = host->createEffect();
    const char* unusable = created == nullptr ? "returned no effect"
                           : created->magic != vst2::effectMagic
                               ? "returned a record that is not a VST 2 effect"
                           : created->dispatcher == nullptr ? "returned an effect without a dispatcher"
                                                            : nullptr;
    if (unusable != nullptr)
    {
        // Whatever the entry point started cannot be closed, so its code stays mapped.
        opened.module->keepLoaded();
        return {nullptr, "the entry point of '" + path + "' " + unusable};
    }

    host->effect = created;
    // From here on hostCallback finds this host through the record's user field.
    created->user = host.get();

    std::string refusal;
    // Checks run in this order and only the first failure is reported.
    if (created->processReplacing == nullptr)
        refusal = "it cannot process in replacing mode";
    else if (!countInRange(created->numInputs, HostLimits::maxChannels) ||
             !countInRange(created->numOutputs, HostLimits::maxChannels))
        refusal = "it declares " + std::to_string(created->numInputs) + " inputs and " +
                  std::to_string(created->numOutputs) + " outputs";
    else if (!countInRange(created->numParams, HostLimits::maxParameters))
        refusal = "it declares " + std::to_string(created->numParams) + " parameters";
    else if (!countInRange(created->numPrograms, HostLimits::maxPrograms))
        refusal = "it declares " + std::to_string(created->numPrograms) + " programs";

    if (!refusal.empty())
    {
        // The record looked like an effect, so it gets the chance to free itself.
        created->dispatcher(created, op::close, 0, 0, nullptr, 0.0f);
        // Cleared so that the destructor, which returns early on a null effect, does not send
        // close a second time.
        host->effect = nullptr;
        return {nullptr, "the effect of '" + path + "' is refused: " + refusal};
    }

    // Open comes first, and the rate and block size reach the plug-in while it is still suspended;
    // resume() is left to the caller.
    host->dispatch(op::open);
    host->dispatch(op::setSampleRate, 0, 0, nullptr, static_cast<float>(options.sampleRate));
    host->dispatch(op::setBlockSize, 0, options.blockSize);
    return {std::move(host), {}};
}

HostedEffect::HostedEffect(std::shared_ptr<PluginModule> loadedModule, const LoadOptions& options)
    : module(std::move(loadedModule))
    , pluginDirectory(directoryOf(module->path()))
    , currentSampleRate(options.sampleRate)
    , currentBlockSize(options.blockSize)
{
    timeInfo.sampleRate = options.sampleRate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    // Until setTransport is called the transport reads as stopped at 120 BPM in 4/4, with
    // position, tempo and signature marked valid.
    timeInfo.flags = alwaysValidTimeFlags;
}

HostedEffect::~HostedEffect()
{
    // Null after load() refused the record, which load() either closed itself or could not close.
    if (effect == nullptr)
        return;
    // Teardown goes editor, then processing, then close, each step skipped when it is not needed.
    if (editorOpen)
        closeEditor();
    if (active)
        suspend();
    dispatch(op::close);
    effect = nullptr;
}

// ---------------------------------------------------------------- identity

std::string HostedEffect::effectName()
{
    // Each text reader allows the interface's length plus one byte for the terminator;
    // readGuardedText still offers far more room, and readText notes any reach past the allowance.
    return readText(op::getEffectName, 0, vst2::StringLength::effectName + 1, "effect name");
}

std::string HostedEffect::vendorString()
{
    return readText(op::getVendorString, 0, vst2::StringLength::vendorString + 1, "vendor string");
}

std::string HostedEffect::productString()
{
    return readText(op::getProductString, 0, vst2::StringLength::productString + 1, "product string");
}

intptr_t HostedEffect::vendorVersion()
{
    return dispatch(op::getVendorVersion);
}
intptr_t HostedEffect::category()
{
    return dispatch(op::getPlugCategory);
}
intptr_t HostedEffect::vstVersion()
{
    return dispatch(op::getVstVersion);
}
intptr_t HostedEffect::tailSize()
{
    return dispatch(op::getTailSize);
}

CanDoAnswer HostedEffect::canDo(const std::string& capability)
{
    // A private copy with a terminator, since the dispatcher takes a non-const pointer.
    std::vector<char> text(capability.begin(), capability.end());
    text.push_back('\0');
    const intptr_t answer = dispatch(op::canDo, 0, 0, text.data());
    // Positive is yes, negative is no, zero is don't know: 1 gives yes and -1 gives no.
    if (answer > 0)
        return CanDoAnswer::yes;
    return answer < 0 ? CanDoAnswer::no : CanDoAnswer::dontKnow;
}

std::optional<vst2::PinProperties> HostedEffect::inputProperties(int32_t index)
{
    vst2::PinProperties properties{};
    // A zero answer means the plug-in does not describe this pin, even if it filled the struct.
    if (dispatch(op::getInputProperties, index, 0, &properties) == 0)
        return std::nullopt;
    return properties;
}

std::optional<vst2::PinProperties> HostedEffect::outputProperties(int32_t index)
{
    vst2::PinProperties properties{};
    if (dispatch(op::getOutputProperties, index, 0, &properties) == 0)
        return std::nullopt;
    return properties;
}

bool HostedEffect::setSpeakerArrangement(int32_t inputType, int32_t numInputChannels, int32_t outputType,
                                         int32_t numOutputChannels)
{
    // Counts are limited to the speakers array of one arrangement, so the declared count never
    // exceeds the entries the struct holds.
    constexpr int32_t room = static_cast<int32_t>(std::size(vst2::SpeakerArrangement{}.speakers));
    if (!countInRange(numInputChannels, room) || !countInRange(numOutputChannels, room))
        return false;

    vst2::SpeakerArrangement inputArrangement{};
    vst2::SpeakerArrangement outputArrangement{};
    inputArrangement.type = inputType;
    inputArrangement.numChannels = numInputChannels;
    outputArrangement.type = outputType;
    outputArrangement.numChannels = numOutputChannels;
    // The input arrangement travels as the value argument and the output one as ptr.
    return dispatch(op::setSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&inputArrangement),
                    &outputArrangement) != 0;
}

// -------------------------------------------------------------- parameters

float HostedEffect::parameter(int32_t index) const
{
    // Out-of-range indices and a missing getParameter read as 0 without calling the plug-in.
    if (index < 0 || index >= effect->numParams || effect->getParameter == nullptr)
        return 0.0f;
    return effect->getParameter(effect, index);
}

bool HostedEffect::setParameter(int32_t index, float normalisedValue)
{
    if (index < 0 || index >= effect->numParams || effect->setParameter == nullptr)
        return false;
    effect->setParameter(effect, index, normalisedValue);
    return true;
}

std::string HostedEffect::parameterName(int32_t index)
{
    // Names, labels and displays are all checked against the same practical length.
    return readText(op::getParamName, index, vst2::StringLength::paramTextPractical + 1, "parameter name");
}

std::string HostedEffect::parameterLabel(int32_t index)
{
    return readText(op::getParamLabel, index, vst2::StringLength::paramTextPractical + 1, "parameter label");
}

std::string HostedEffect::parameterDisplay(int32_t index)
{
    return readText(op::getParamDisplay, index, vst2::StringLength::paramTextPractical + 1,
                    "parameter display");
}

bool HostedEffect::canBeAutomated(int32_t index)
{
    return dispatch(op::canBeAutomated, index) != 0;
}

bool HostedEffect::setParameterFromText(int32_t index, const std::string& text)
{
    // Only the index is checked here; whether the text parses is the plug-in's answer, nonzero for
    // success.
    if (index < 0 || index >= effect->numParams)
        return false;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return dispatch(op::string2Parameter, index, 0, buffer.data()) != 0;
}

// ---------------------------------------------------------------- programs

int32_t HostedEffect::currentProgram()
{
    return static_cast<int32_t>(dispatch(op::getProgram));
}

bool HostedEffect::setProgram(int32_t index)
{
    // Program changes happen only for indices below the declared count and are bracketed by begin
    // and end notifications.
    if (index < 0 || index >= effect->numPrograms)
        return false;
    dispatch(op::beginSetProgram);
    dispatch(op::setProgram, 0, index);
    dispatch(op::endSetProgram);
    return true;
}

std::string HostedEffect::programName()
{
    return readText(op::getProgramName, 0, vst2::StringLength::programName + 1, "program name");
}

void HostedEffect::setProgramName(const std::string& name)
{
    // The interface gives program names 24 characters.
    std::vector<char> buffer(
        name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min(
                                         name.size(), static_cast<size_t>(vst2::StringLength::programName))));
    // Longer names are cut, so a 30-character name goes out as 24 characters and a terminator.
    buffer.push_back('\0');
    dispatch(op::setProgramName, 0, 0, buffer.data());
}

std::optional<std::string> HostedEffect::programNameIndexed(int32_t index)
{
    intptr_t answer = 0;
    auto text = readText(op::getProgramNameIndexed, index, vst2::StringLength::programName + 1,
                         "indexed program name", &answer);
    // The answer, not the text, decides: a plug-in that writes a name but answers zero gives
    // nullopt.
    if (answer == 0)
        return std::nullopt;
    return text;
}

// ------------------------------------------------------------------- state

std::optional<std::vector<uint8_t>> HostedEffect::getChunk(bool presetOnly)
{
    void* data = nullptr;
    // The plug-in answers the size and stores a pointer to its own bytes in data, which are copied
    // out at once.
    const intptr_t size = dispatch(op::getChunk, presetOnly ? 1 : 0, 0, &data);
    // Zero is how a plug-in has no chunk, so it is not noted as a problem.
    if (size == 0)
        return std::nullopt;
    if (size < 0 || size > HostLimits::maxChunkBytes)
    {
        noteProblem("getChunk answered a size of " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    if (data == nullptr)
    {
        noteProblem("getChunk answered " + std::to_string(size) + " bytes but no data");
        return std::nullopt;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool HostedEffect::setChunk(const std::vector<uint8_t>& data, bool presetOnly)
{
    // A private copy: the plug-in gets a pointer it may read but the caller's data stays untouched.
    std::vector<uint8_t> copy(data);
    if (copy.empty())
        copy.push_back(0); // a valid pointer even for an empty chunk
    // The size passed is the caller's, so an empty chunk goes out with size 0 and the placeholder
    // byte is never counted.
    return dispatch(op::setChunk, presetOnly ? 1 : 0, static_cast<intptr_t>(data.size()), copy.data()) != 0;
}

// ------------------------------------------------------------------- audio

void HostedEffect::setSampleRate(double newSampleRate)
{
    if (!(newSampleRate > 0.0))
        return;
    // The plug-in hears a new rate only while suspended, then returns to the state it was in.
    const bool wasActive = active;
    if (wasActive)
        suspend();
    currentSampleRate = newSampleRate;
    timeInfo.sampleRate = newSampleRate;
    dispatch(op::setSampleRate, 0, 0, nullptr, static_cast<float>(newSampleRate));
    if (wasActive)
        resume();
}

bool HostedEffect::setBlockSize(int32_t newBlockSize)
{
    if (newBlockSize <= 0 || newBlockSize > HostLimits::maxBlockSize)
        return false;
    // resume() rebuilds the buffers for the new block; if the channel counts became invalid
    // meanwhile, this answers false and the effect stays suspended.
    const bool wasActive = active;
    if (wasActive)
        suspend();
    currentBlockSize = newBlockSize;
    dispatch(op::setBlockSize, 0, newBlockSize);
    if (wasActive)
        return resume();
    return true;
}

void HostedEffect::setBufferLayout(BufferLayout layout)
{
    // While active, buffers are rebuilt at once so the next process() uses the new sharing;
    // otherwise resume() applies it.
    bufferLayout = layout;
    if (active)
        prepareBuffers();
}

bool HostedEffect::prepareBuffers()
{
    const int32_t inputs = effect->numInputs;
    const int32_t outputs = effect->numOutputs;
    // Counts are read again here since the plug-in may change them after load().
    if (!countInRange(inputs, HostLimits::maxChannels) || !countInRange(outputs, HostLimits::maxChannels))
    {
        noteProblem("the effect declares " + std::to_string(inputs) + " inputs and " +
                    std::to_string(outputs) + " outputs");
        return false;
    }

    const auto frames = static_cast<size_t>(currentBlockSize.load());
    // Remembered so that process() can tell when the plug-in has changed its counts since.
    preparedInputs = inputs;
    preparedOutputs = outputs;
    inputBuffers.assign(static_cast<size_t>(inputs), std::vector<float>(frames, 0.0f));
    outputBuffers.assign(static_cast<size_t>(outputs), std::vector<float>(frames, 0.0f));
    // At least one entry each, so the plug-in never gets a null array.
    inputPointers.assign(static_cast<size_t>(std::max(inputs, 1)), nullptr);
    outputPointers.assign(static_cast<size_t>(std::max(outputs, 1)), nullptr);

    for (int32_t i = 0; i < inputs; ++i)
        inputPointers[static_cast<size_t>(i)] = inputBuffers[static_cast<size_t>(i)].data();
    for (int32_t i = 0; i < outputs; ++i)
    {
        // In place, output i shares input i's buffer: with 2 inputs and 3 outputs, outputs 0 and 1
        // point at inputs 0 and 1, and output 2 at its own buffer.
        const bool shareInput = bufferLayout == BufferLayout::inPlace && i < inputs;
        outputPointers[static_cast<size_t>(i)] = shareInput ? inputBuffers[static_cast<size_t>(i)].data()
                                                            : outputBuffers[static_cast<size_t>(i)].data();
    }
    return true;
}

bool HostedEffect::resume()
{
    // Already running counts as success, so repeated calls send mainsChanged and startProcess only
    // once.
    if (active)
        return true;
    if (!prepareBuffers())
        return false;
    // mainsChanged on comes before startProcess, and suspend() undoes them in reverse order.
    dispatch(op::mainsChanged, 0, 1);
    dispatch(op::startProcess);
    active = true;
    return true;
}

void HostedEffect::suspend()
{
    if (!active)
        return;
    dispatch(op::stopProcess);
    dispatch(op::mainsChanged, 0, 0);
    active = false;
}

namespace
{
// The effect whose process() runs on this thread, for getCurrentProcessLevel.
thread_local const HostedEffect* processingEffect = nullptr;

// The host whose effect is being created on this thread: the entry point may
// call back before the host has the record.
thread_local HostedEffect* hostBeingCreated = nullptr;
} // namespace

bool HostedEffect::process(const float* const* inputs, int32_t numInputChannels, float* const* outputs,
                           int32_t numOutputChannels, int32_t numSamples) noexcept
{
    // An empty call touches nothing and just reports whether the effect is running.
    if (numSamples <= 0)
        return active;
    // A plug-in that changed its channel counts since resume() would read or
    // write past the buffers prepared for it; it waits for the next resume().
    const bool layoutStillPrepared =
        active && effect->numInputs == preparedInputs && effect->numOutputs == preparedOutputs;
    if (!layoutStillPrepared)
    {
        // Outputs are silenced so the caller never keeps audio from an earlier call.
        for (int32_t c = 0; c < numOutputChannels; ++c)
            if (outputs != nullptr && outputs[c] != nullptr)
                std::fill(outputs[c], outputs[c] + numSamples, 0.0f);
        return false;
    }

    // Saved and restored so that nested process() calls on one thread each see their own effect.
    const auto* previous = processingEffect;
    processingEffect = this;
    const int32_t block = currentBlockSize.load(std::memory_order_relaxed);
    // Calls longer than the block are split: 1000 samples at a block of 256 go as 256, 256, 256
    // and 232.
    for (int32_t offset = 0; offset < numSamples; offset += block)
        processPiece(offset, std::min(block, numSamples - offset), inputs, numInputChannels, outputs,
                     numOutputChannels);
    processingEffect = previous;
    return true;
}

void HostedEffect::processPiece(int32_t offset, int32_t numSamples, const float* const* inputs,
                                int32_t numInputChannels, float* const* outputs,
                                int32_t numOutputChannels) noexcept
{
    // Every prepared input is filled; caller channels that are missing or null become silence.
    for (int32_t c = 0; c < preparedInputs; ++c)
    {
        float* target = inputBuffers[static_cast<size_t>(c)].data();
        if (c < numInputChannels && inputs != nullptr && inputs[c] != nullptr)
            std::copy(inputs[c] + offset, inputs[c] + offset + numSamples, target);
        else
            std::fill(target, target + numSamples, 0.0f);
    }
    // Only outputs with their own buffer are cleared; shared ones hold the copied input, which
    // in-place processing reads.
    for (int32_t c = 0; c < preparedOutputs; ++c)
    {
        float* target = outputPointers[static_cast<size_t>(c)];
        if (target == outputBuffers[static_cast<size_t>(c)].data())
            std::fill(target, target + numSamples, 0.0f);
    }

    // The plug-in is given the host's own arrays, never the caller's pointers, with numSamples at
    // most the prepared block size.
    effect->processReplacing(effect, inputPointers.data(), outputPointers.data(), numSamples);

    for (int32_t c = 0; c < numOutputChannels; ++c)
    {
        if (outputs == nullptr || outputs[c] == nullptr)
            continue;
        float* target = outputs[c] + offset;
        // Caller channels beyond those the plug-in produces are silenced.
        if (c < preparedOutputs)
        {
            const float* source = outputPointers[static_cast<size_t>(c)];
            std::copy(source, source + numSamples, target);
        }
        else
        {
            std::fill(target, target + numSamples, 0.0f);
        }
    }

    // The position advances with each piece whether playing or not; at 48000 Hz and 120 BPM, 24000
    // samples make ppqPos 1.0.
    timeInfo.samplePos += numSamples;
    timeInfo.ppqPos = timeInfo.samplePos / timeInfo.sampleRate * timeInfo.tempo / 60.0;
}

void HostedEffect::setTransport(bool playing, double tempo)
{
    // Each call replaces the flags, so transportChanged stays set until the next call; a zero or
    // negative tempo keeps the old one.
    timeInfo.flags = alwaysValidTimeFlags | vst2::TimeInfoFlags::transportChanged |
                     (playing ? vst2::TimeInfoFlags::transportPlaying : 0);
    if (tempo > 0.0)
        timeInfo.tempo = tempo;
}

double HostedEffect::samplePosition() const noexcept
{
    return timeInfo.samplePos;
}

// ------------------------------------------------------------------ editor

std::optional<vst2::Rect> HostedEffect::editorRect()
{
    // The plug-in answers by storing a pointer to its own rectangle, which is copied before use.
    vst2::Rect* rect = nullptr;
    dispatch(op::editGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return std::nullopt;
    const vst2::Rect copy = *rect;
    // A zero-size rectangle passes here; EditorHostWindow then uses its fallback size.
    if (copy.right < copy.left || copy.bottom < copy.top)
    {
        noteProblem("editGetRect answered a rectangle with negative size");
        return std::nullopt;
    }
    return copy;
}

bool HostedEffect::openEditor(void* parentWindow, intptr_t display)
{
    if (editorOpen || !hasFlag(vst2::EffectFlags::hasEditor))
        return false;
    // The display travels as the value argument and the parent window as ptr; the editor counts as
    // open whatever the plug-in answers.
    dispatch(op::editOpen, 0, display, parentWindow);
    editorOpen = true;
    return true;
}

void HostedEffect::closeEditor()
{
    if (!editorOpen)
        return;
    dispatch(op::editClose);
    editorOpen = false;
}

void HostedEffect::idleEditor()
{
    if (editorOpen)
        dispatch(op::editIdle);
}

void HostedEffect::onSizeWindow(std::function<bool(int, int)> handler)
{
    // Replaces any earlier handler; with an empty one, sizeWindow requests are answered as done
    // without acting.
    sizeWindowHandler = std::move(handler);
}

// ------------------------------------------------------------------ access

intptr_t HostedEffect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Every opcode goes straight to the plug-in, so this needs a non-null effect, which every host
    // returned by load() has until destruction.
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::vector<std::string> HostedEffect::contractProblems() const
{
    // Locked because problems may be noted from any thread that calls into the plug-in.
    std::lock_guard<std::mutex> guard(problemsLock);
    return problems;
}

void HostedEffect::noteProblem(std::string problem)
{
    std::lock_guard<std::mutex> guard(problemsLock);
    problems.push_back(std::move(problem));
}

std::string HostedEffect::readText(int32_t opcode, int32_t index, int allowedBytes, const char* what,
                                   intptr_t* answer)
{
    // The plug-in writes into the guarded buffer; its reply is passed out only when the caller
    // asked for it.
    const auto result = readGuardedText(
        [&](char* buffer)
        {
            const intptr_t reply = dispatch(opcode, index, 0, buffer);
            if (answer != nullptr)
                *answer = reply;
        });
    const std::string subject = std::string(what) + " " + std::to_string(index);
    // An unterminated text is noted instead of an overrun; with 9 bytes allowed, a plug-in writing
    // "Frequency\0" reaches 10 and is noted.
    if (!result.terminated)
        noteProblem(subject + " is not terminated");
    else if (result.bytesTouched > allowedBytes)
        noteProblem(subject + " wrote " + std::to_string(result.bytesTouched) + " bytes, room for " +
                    std::to_string(allowedBytes));
    return result.text;
}

// ---------------------------------------------------------------- callback

vst2::Effect* HostedEffect::createEffect()
{
    // Set only for the length of the entry point call, so callbacks made before the record exists
    // still reach this host.
    hostBeingCreated = this;
    vst2::Effect* created = module->entryPoint()(&HostedEffect::hostCallback);
    hostBeingCreated = nullptr;
    return created;
}

intptr_t HostedEffect::hostCallback(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt)
{
    // The user field points at the host once load() has set it; before that, the host under
    // creation on this thread answers.
    HostedEffect* host = effect != nullptr ? static_cast<HostedEffect*>(effect->user) : nullptr;
    if (host == nullptr)
        host = hostBeingCreated;
    // With no host at all, only the version is answered.
    if (host == nullptr)
        return opcode == vst2::HostOpcode::version ? vst2::interfaceVersion : 0;
    return host->answerHost(opcode, index, value, ptr, opt);
}

intptr_t HostedEffect::answerHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    namespace host = vst2::HostOpcode;
    using Kind = HostEvent::Kind;

    // Copies at most room minus one characters and always terminates: with room 64, a longer text
    // keeps 63 characters.
    auto copyText = [ptr](const char* text, int room)
    {
        if (ptr == nullptr)
            return intptr_t{0};
        // The room counts the terminator on the plug-in's side.
        std::strncpy(static_cast<char*>(ptr), text, static_cast<size_t>(room - 1));
        static_cast<char*>(ptr)[room - 1] = '\0';
        return intptr_t{1};
    };

    switch (opcode)
    {
    case host::version:
        return vst2::interfaceVersion;
    case host::currentId:
        return effect != nullptr ? effect->uniqueId : 0;
    case host::automate:
        // Notifications are recorded, not acted on; only sizeWindow is passed on to a handler.
        eventLog.record({Kind::automate, index, opt, 0});
        return 0;
    case host::beginEdit:
        eventLog.record({Kind::beginEdit, index, 0.0f, 0});
        return 1;
    case host::endEdit:
        eventLog.record({Kind::endEdit, index, 0.0f, 0});
        return 1;
    case host::updateDisplay:
        eventLog.record({Kind::updateDisplay, 0, 0.0f, 0});
        return 1;
    case host::ioChanged:
        eventLog.record({Kind::ioChanged, 0, 0.0f, 0});
        return 1;
    case host::sizeWindow:
        eventLog.record({Kind::sizeWindow, index, 0.0f, value});
        // With no handler set, the resize is answered as done; the height travels in value and is
        // narrowed to int.
        return sizeWindowHandler ? (sizeWindowHandler(index, static_cast<int>(value)) ? 1 : 0) : 1;
    case host::getTime:
        // The plug-in gets a pointer to the live time info, which processPiece keeps updating.
        return reinterpret_cast<intptr_t>(&timeInfo);
    case host::getSampleRate:
        // The rate is cut to whole hertz: 22050.5 gives 22050.
        return static_cast<intptr_t>(currentSampleRate.load());
    case host::getBlockSize:
        return currentBlockSize.load();
    case host::getInputLatency:
    case host::getOutputLatency:
        return 0;
    case host::getCurrentProcessLevel:
        // Inside process(): offline while rendering, else realtime; outside it: user.
        if (processingEffect != this)
            return vst2::ProcessLevel::user;
        return offlineRendering.load() ? vst2::ProcessLevel::offline : vst2::ProcessLevel::realtime;
    case host::getAutomationState:
        return 1; // automation off
    case host::getVendorString:
        return copyText("Tarvo", vst2::StringLength::vendorString);
    case host::getProductString:
        return copyText("vst2host", vst2::StringLength::productString);
    case host::getVendorVersion:
        return 1000;
    case host::getLanguage:
        return 1; // English
    case host::getDirectory:
        // A pointer into this host's own string, valid while the host lives.
        return reinterpret_cast<intptr_t>(pluginDirectory.c_str());
    case host::canDo:
    {
        if (ptr == nullptr)
            return 0;
        const char* capability = static_cast<const char*>(ptr);
        // Capabilities must match exactly, case included; anything else answers 0.
        for (const char* supported : {"sendVstTimeInfo", "sizeWindow", "startStopProcess", "acceptIOChanges"})
            if (std::strcmp(capability, supported) == 0)
                return 1;
        return 0;
    }
    default:
        // Opcodes not handled above are logged with their number and answer 0.
        eventLog.record({Kind::otherOpcode, index, opt, opcode});
        return 0;
    }
}
} // namespace tarvo::vst2host
