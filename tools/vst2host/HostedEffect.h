#pragma once

#include "HostEventLog.h"
#include "PluginModule.h"
#include "vst2/Vst2Abi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::vst2host
{
struct LoadOptions
{
    double sampleRate = 48000.0;
    int32_t blockSize = 512;
    /** False keeps the library loaded after the effect is closed, as many hosts
        do. The sanitized build keeps it by default: what a library and the
        libraries it brings keep for their lifetime (the OpenMP runtime under
        muParser) looks leaked to the leak checker once they are unloaded. */
#if TARVO_SANITIZED
    bool unloadOnClose = false;
#else
    bool unloadOnClose = true;
#endif
};

/** Limits past which the host refuses what a plug-in declares, so that a
    broken effect record cannot make the host allocate without bound. */
namespace HostLimits
{
constexpr int32_t maxChannels = 64;
constexpr int32_t maxParameters = 100000;
constexpr int32_t maxPrograms = 100000;
constexpr int32_t maxBlockSize = 1 << 20;
constexpr intptr_t maxChunkBytes = 64 * 1024 * 1024;
} // namespace HostLimits

/** How the host lays out the buffers it hands to processReplacing. */
enum class BufferLayout
{
    separate, // every input and output channel has its own buffer
    inPlace,  // output channel i shares the buffer of input channel i where one exists
};

enum class CanDoAnswer
{
    no,
    dontKnow,
    yes,
};

/** One VST 2 effect loaded into this process: the host's side of the binary
    interface. Loading opens the effect and sets the sample rate and block
    size; resume() makes it ready to process. Set-up, dispatcher and editor
    calls belong to one thread (the host's message thread); process() and
    setParameter() may run on another thread (the audio thread) at the same
    time, as in a real host; changes of rate, block size, layout or transport
    and suspend/resume must not overlap a process() call. */
class HostedEffect
{
public:
    struct LoadResult
    {
        std::unique_ptr<HostedEffect> effect; // null on failure
        std::string error;
    };

    static LoadResult load(const std::string& path, const LoadOptions& options = {});

    /** Closes the editor, suspends, closes the effect and releases the library. */
    ~HostedEffect();
    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    // Identity, as the effect record and the dispatcher report it.
    int32_t uniqueId() const noexcept { return effect->uniqueId; }
    int32_t version() const noexcept { return effect->version; }
    int32_t flags() const noexcept { return effect->flags; }
    bool hasFlag(int32_t flag) const noexcept { return (effect->flags & flag) != 0; }
    int32_t numInputs() const noexcept { return effect->numInputs; }
    int32_t numOutputs() const noexcept { return effect->numOutputs; }
    int32_t numParameters() const noexcept { return effect->numParams; }
    int32_t numPrograms() const noexcept { return effect->numPrograms; }
    int32_t initialDelay() const noexcept { return effect->initialDelay; }
    std::string effectName();
    std::string vendorString();
    std::string productString();
    intptr_t vendorVersion();
    intptr_t category();
    intptr_t vstVersion();
    intptr_t tailSize();
    CanDoAnswer canDo(const std::string& capability);
    std::optional<vst2::PinProperties> inputProperties(int32_t index);
    std::optional<vst2::PinProperties> outputProperties(int32_t index);
    /** Offers the plug-in a channel layout; true when it accepts. */
    bool setSpeakerArrangement(int32_t inputType, int32_t numInputChannels, int32_t outputType,
                               int32_t numOutputChannels);

    // Parameters: normalised values, as the host sees them.
    float parameter(int32_t index) const;
    /** False for an index the effect does not have; the value is passed as it is. */
    bool setParameter(int32_t index, float normalisedValue);
    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    bool canBeAutomated(int32_t index);
    /** Asks the plug-in to read the text as the parameter's value; true when it did. */
    bool setParameterFromText(int32_t index, const std::string& text);

    // Programs.
    int32_t currentProgram();
    bool setProgram(int32_t index);
    std::string programName();
    void setProgramName(const std::string& name);
    /** The name of program index without selecting it; empty when the plug-in does not answer. */
    std::optional<std::string> programNameIndexed(int32_t index);

    // State.
    /** The plug-in's chunk for the whole bank, or for the current program with presetOnly. */
    std::optional<std::vector<uint8_t>> getChunk(bool presetOnly = false);
    bool setChunk(const std::vector<uint8_t>& data, bool presetOnly = false);

    // Audio set-up. Changing the sample rate or block size of an active effect
    // suspends and resumes it around the change, as hosts do.
    double sampleRate() const noexcept { return currentSampleRate.load(); }
    int32_t blockSize() const noexcept { return currentBlockSize.load(); }
    void setSampleRate(double newSampleRate);
    bool setBlockSize(int32_t newBlockSize);
    void setBufferLayout(BufferLayout layout);
    /** Prepares the buffers for the current channel counts, then mainsChanged(1)
        and startProcess. False when the effect declares a channel count the
        host refuses. */
    bool resume();
    /** stopProcess, then mainsChanged(0). */
    void suspend();
    bool isActive() const noexcept { return active; }

    /** Feeds numSamples frames through processReplacing, in pieces of at most
        the block size. inputs holds numInputChannels channels and outputs
        numOutputChannels; channels the effect has beyond those read silence
        and are discarded. The caller's buffers are never handed to the plug-in,
        so it can neither write into the inputs nor leave stale outputs behind.
        Allocates nothing. False (and silent outputs) when not active, or when
        the plug-in changed its channel counts since resume(): suspend and
        resume it to take the new counts, as hosts do after ioChanged. */
    bool process(const float* const* inputs, int32_t numInputChannels, float* const* outputs,
                 int32_t numOutputChannels, int32_t numSamples) noexcept;

    /** Whether process() runs as an offline render (a bounce): the effect then
        hears "offline" from getCurrentProcessLevel, as hosts answer while exporting. */
    void setOfflineRendering(bool offline) noexcept { offlineRendering.store(offline); }

    /** Transport that the plug-in reads through getTime; the sample position
        advances with every processed sample. Set it while not processing. */
    void setTransport(bool playing, double tempo);
    double samplePosition() const noexcept;

    // Editor.
    std::optional<vst2::Rect> editorRect();
    /** Opens the editor inside the host's window (an X11 window id on Linux);
        display is passed in the value argument, as some hosts do. */
    bool openEditor(void* parentWindow, intptr_t display = 0);
    void closeEditor();
    void idleEditor();
    bool isEditorOpen() const noexcept { return editorOpen; }
    /** Called on the plug-in's thread when it asks the host to resize its window. */
    void onSizeWindow(std::function<bool(int width, int height)> handler);

    // Direct access, for tests that send what a well-behaved host would not.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    vst2::Effect* rawEffect() const noexcept { return effect; }

    /** Everything the plug-in told the host through its callback. */
    HostEventLog& hostEvents() noexcept { return eventLog; }
    /** Breaches of the interface that the host noticed (text written past the
        interface's room, malformed chunks and rectangles, refused channel counts). */
    std::vector<std::string> contractProblems() const;

    /** The host callback handed to every effect this host loads. */
    static intptr_t hostCallback(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt);

private:
    HostedEffect(std::shared_ptr<PluginModule> module, const LoadOptions& options);

    intptr_t answerHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    vst2::Effect* createEffect();
    std::string readText(int32_t opcode, int32_t index, int allowedBytes, const char* what,
                         intptr_t* answer = nullptr);
    void noteProblem(std::string problem);
    bool prepareBuffers();
    void processPiece(int32_t offset, int32_t numSamples, const float* const* inputs,
                      int32_t numInputChannels, float* const* outputs, int32_t numOutputChannels) noexcept;

    // Declared first so that the library outlives everything made from it.
    std::shared_ptr<PluginModule> module;
    vst2::Effect* effect = nullptr;
    std::string pluginDirectory;

    std::atomic<double> currentSampleRate;
    std::atomic<int32_t> currentBlockSize;
    std::atomic<bool> offlineRendering{
        false}; // set by the renderer, read by the callback on the processing thread
    BufferLayout bufferLayout = BufferLayout::separate;
    bool active = false;
    bool editorOpen = false;

    // Sized by prepareBuffers() while suspended; used only by process().
    int32_t preparedInputs = 0;
    int32_t preparedOutputs = 0;
    std::vector<std::vector<float>> inputBuffers;
    std::vector<std::vector<float>> outputBuffers;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;

    // Written by process() (audio thread) and by setTransport() while not
    // processing; read by the plug-in's getTime from inside process().
    vst2::TimeInfo timeInfo{};

    // Set once before the effect is used, then read from any thread.
    std::function<bool(int, int)> sizeWindowHandler;

    HostEventLog eventLog;
    mutable std::mutex problemsLock; // guards problems; taken only by set-up calls, never in process()
    std::vector<std::string> problems;
};
} // namespace tarvo::vst2host
