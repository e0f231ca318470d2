/*
 * Describes the CLAP plug-in interface as plain C structures, constants and function-pointer
 * tables that must match the binary layout both sides expect. A host reads the entry, asks it for
 * the plug-in factory by id, and creates a Plugin through that factory, passing its own Host
 * record. Both records then hand out further tables, the extensions, through getExtension calls
 * keyed by id strings. During processing the host passes a Process holding audio buffers and event
 * lists whose items each begin with an EventHeader. The order of fields and function pointers in
 * each structure is part of the layout, so reordering or inserting members breaks the interface.
 */
#pragma once

// Our own description of the CLAP plug-in interface (version 1.x), written
// from its published facts: the layout of each structure, the order of its
// function pointers and the ids that name factories and extensions. Plain C
// layout, usable from C++ on both sides (our plug-in client and our host).

#include <cstddef>
#include <cstdint>

namespace tarvo::clap
{
// isCompatible looks only at major; minor and revision are carried but never checked.
struct Version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

/** The interface version this description follows. */
constexpr Version interfaceVersion{1, 2, 0};

/** A plug-in or host of an earlier major version cannot be talked to; 0.x were drafts. */
constexpr bool isCompatible(const Version& v) noexcept
{
    return v.major >= 1;
}

using Id = uint32_t;
// Marks an absent id, for example an output port with no in-place partner.
constexpr Id invalidId = 0xffffffffu;

// Sizes of the fixed char arrays for names and module paths; whoever fills them must leave a
// terminated string inside the array.
constexpr size_t nameSize = 256;
constexpr size_t pathSize = 1024;

// Declared ahead because PluginFactory and PluginEntry refer to them before their definitions.
struct Host;
struct Plugin;

//==============================================================================
/** What a host finds under the exported symbol "clap_entry". */
struct PluginEntry
{
    Version clapVersion;
    // init receives the path of the loaded module; getFactory returns null for a factory id it
    // does not know.
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory)(const char* factoryId);
};

// The id a host passes to PluginEntry::getFactory to receive a PluginFactory.
constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct PluginDescriptor
{
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated list
};

struct PluginFactory
{
    uint32_t (*getPluginCount)(const PluginFactory* factory);
    // Descriptors are indexed from 0 to getPluginCount() - 1; createPlugin finds the plug-in by
    // its descriptor's id string.
    const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
    const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

//==============================================================================
struct Host
{
    Version clapVersion;
    // Host-owned pointer that the plug-in passes around but never interprets.
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns the host's table for an extension id, such as a HostParams for paramsId, or null
    // when the host lacks it.
    const void* (*getExtension)(const Host* host, const char* extensionId);
    void (*requestRestart)(const Host* host);
    void (*requestProcess)(const Host* host);
    // requestCallback asks the host to call the plug-in's onMainThread on the main thread.
    void (*requestCallback)(const Host* host);
};

//==============================================================================
// Events.
constexpr uint16_t coreEventSpaceId = 0;

namespace EventType
{
constexpr uint16_t noteOn = 0;
constexpr uint16_t noteOff = 1;
constexpr uint16_t noteChoke = 2;
constexpr uint16_t noteEnd = 3;
constexpr uint16_t noteExpression = 4;
constexpr uint16_t paramValue = 5;
constexpr uint16_t paramMod = 6;
constexpr uint16_t paramGestureBegin = 7;
constexpr uint16_t paramGestureEnd = 8;
constexpr uint16_t transport = 9;
constexpr uint16_t midi = 10;
constexpr uint16_t midiSysex = 11;
constexpr uint16_t midi2 = 12;
} // namespace EventType

namespace EventFlags
{
// Bits in EventHeader::flags.
constexpr uint32_t isLive = 1u << 0;
constexpr uint32_t dontRecord = 1u << 1;
} // namespace EventFlags

// Every event begins with this header: a reader checks spaceId, type and size before treating it
// as the start of a larger event.
struct EventHeader
{
    uint32_t size; // of the whole event, header included
    uint32_t time; // sample offset within the block
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};

struct ParamValueEvent
{
    // The header has to be the first member so the whole event can travel as an EventHeader
    // pointer.
    EventHeader header;
    Id paramId;
    // Value the plug-in may hand out in ParamInfo; it comes back unchanged in events for that
    // parameter.
    void* cookie;
    int32_t noteId; // -1: any
    // portIndex, channel and key take -1 in the same way as noteId, so the change is not limited
    // to one port, channel or key.
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
};

struct ParamGestureEvent
{
    EventHeader header;
    Id paramId;
};

namespace TransportFlags
{
// Bits in TransportEvent::flags: which optional fields hold data, and the playback state.
constexpr uint32_t hasTempo = 1u << 0;
constexpr uint32_t hasBeatsTimeline = 1u << 1;
constexpr uint32_t hasSecondsTimeline = 1u << 2;
constexpr uint32_t hasTimeSignature = 1u << 3;
constexpr uint32_t isPlaying = 1u << 4;
constexpr uint32_t isRecording = 1u << 5;
constexpr uint32_t isLoopActive = 1u << 6;
constexpr uint32_t isWithinPreRoll = 1u << 7;
} // namespace TransportFlags

/** Fixed-point times: beats and seconds times 2^31. */
constexpr int64_t beatTimeFactor = int64_t{1} << 31;
// Example: 2.5 beats is stored as 2.5 × 2147483648 = 5368709120.
constexpr int64_t secondsTimeFactor = int64_t{1} << 31;

struct TransportEvent
{
    EventHeader header;
    // Only the fields named by set bits here are meaningful.
    uint32_t flags;
    int64_t songPosBeats;
    int64_t songPosSeconds;
    double tempo;
    double tempoIncrement;
    int64_t loopStartBeats;
    int64_t loopEndBeats;
    int64_t loopStartSeconds;
    int64_t loopEndSeconds;
    int64_t barStart;
    int32_t barNumber;
    uint16_t timeSignatureNumerator;
    uint16_t timeSignatureDenominator;
};

struct InputEvents
{
    // The list owner's own pointer, reached again through the list argument of size, get or
    // tryPush.
    void* ctx;
    uint32_t (*size)(const InputEvents* list);
    // Indices run from 0 to size() - 1.
    const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents
{
    void* ctx;
    // false means the host refused the event, for example because its list is full.
    bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

//==============================================================================
// Processing.
struct AudioBuffer
{
    // One pointer per channel, in data32 or data64 depending on the sample size in use.
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    // Bit n set marks channel n as holding one constant value for the whole block.
    uint64_t constantMask;
};

struct Process
{
    int64_t steadyTime; // -1: not available
    // Number of samples in each channel of this block.
    uint32_t framesCount;
    const TransportEvent* transport; // may be null
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

using ProcessStatus = int32_t;
namespace ProcessResult
{
// What process returns: error, or how the plug-in wants processing to go on.
constexpr ProcessStatus error = 0;
constexpr ProcessStatus continueProcessing = 1;
constexpr ProcessStatus continueIfNotQuiet = 2;
constexpr ProcessStatus tail = 3;
constexpr ProcessStatus sleep = 4;
} // namespace ProcessResult

struct Plugin
{
    const PluginDescriptor* desc;
    // The plug-in's own pointer; its functions recover their object from it.
    void* pluginData;
    bool (*init)(const Plugin* plugin);
    void (*destroy)(const Plugin* plugin);
    bool (*activate)(const Plugin* plugin, double sampleRate, uint32_t minFramesCount,
                     uint32_t maxFramesCount);
    void (*deactivate)(const Plugin* plugin);
    bool (*startProcessing)(const Plugin* plugin);
    void (*stopProcessing)(const Plugin* plugin);
    void (*reset)(const Plugin* plugin);
    ProcessStatus (*process)(const Plugin* plugin, const Process* process);
    const void* (*getExtension)(const Plugin* plugin, const char* id);
    // Runs on the host's main thread in answer to Host::requestCallback.
    void (*onMainThread)(const Plugin* plugin);
};

//==============================================================================
// Extensions: the plug-in's side and, where there is one, the host's.

// Audio ports.
constexpr const char* audioPortsId = "clap.audio-ports";
// Strings for AudioPortInfo::portType and the config's port types.
constexpr const char* portMono = "mono";
constexpr const char* portStereo = "stereo";

namespace AudioPortFlags
{
// Bits in AudioPortInfo::flags; isMain marks the main port of its direction.
constexpr uint32_t isMain = 1u << 0;
constexpr uint32_t supports64Bits = 1u << 1;
constexpr uint32_t prefers64Bits = 1u << 2;
constexpr uint32_t requiresCommonSampleSize = 1u << 3;
} // namespace AudioPortFlags

struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType; // null: unspecified
    // Id of the port on the other side that may share this port's buffer, or invalidId for none.
    Id inPlacePair;
};

struct PluginAudioPorts
{
    uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

struct HostAudioPorts
{
    bool (*isRescanFlagSupported)(const Host* host, uint32_t flag);
    void (*rescan)(const Host* host, uint32_t flags);
};

// Audio port configurations.
constexpr const char* audioPortsConfigId = "clap.audio-ports-config";

struct AudioPortsConfig
{
    Id id;
    char name[nameSize];
    uint32_t inputPortCount;
    uint32_t outputPortCount;
    bool hasMainInput;
    uint32_t mainInputChannelCount;
    const char* mainInputPortType;
    bool hasMainOutput;
    uint32_t mainOutputChannelCount;
    const char* mainOutputPortType;
};

struct PluginAudioPortsConfig
{
    uint32_t (*count)(const Plugin* plugin);
    bool (*get)(const Plugin* plugin, uint32_t index, AudioPortsConfig* config);
    bool (*select)(const Plugin* plugin, Id configId); // while deactivated
};

// Parameters.
constexpr const char* paramsId = "clap.params";

namespace ParamFlags
{
// Bits in ParamInfo::flags; requiresProcess and isEnum sit at bits 15 and 16, and the bits between
// carry no names here.
constexpr uint32_t isStepped = 1u << 0;
constexpr uint32_t isPeriodic = 1u << 1;
constexpr uint32_t isHidden = 1u << 2;
constexpr uint32_t isReadOnly = 1u << 3;
constexpr uint32_t isBypass = 1u << 4;
constexpr uint32_t isAutomatable = 1u << 5;
constexpr uint32_t isAutomatablePerNoteId = 1u << 6;
constexpr uint32_t isAutomatablePerKey = 1u << 7;
constexpr uint32_t isAutomatablePerChannel = 1u << 8;
constexpr uint32_t isAutomatablePerPort = 1u << 9;
constexpr uint32_t isModulatable = 1u << 10;
constexpr uint32_t requiresProcess = 1u << 15;
constexpr uint32_t isEnum = 1u << 16;
} // namespace ParamFlags

struct ParamInfo
{
    Id id;
    uint32_t flags;
    void* cookie;
    char name[nameSize];
    // A slash-separated path a host may use to group parameters.
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams
{
    uint32_t (*count)(const Plugin* plugin);
    bool (*getInfo)(const Plugin* plugin, uint32_t paramIndex, ParamInfo* info);
    // Values passed through this table lie in the parameter's own range, from ParamInfo's minValue
    // to maxValue.
    bool (*getValue)(const Plugin* plugin, Id paramId, double* value);
    bool (*valueToText)(const Plugin* plugin, Id paramId, double value, char* buffer, uint32_t capacity);
    bool (*textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
    // flush lets the plug-in take input events and send its own while process is not running.
    void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

namespace ParamRescan
{
// Bits for HostParams::rescan telling the host what changed.
constexpr uint32_t values = 1u << 0;
constexpr uint32_t text = 1u << 1;
constexpr uint32_t info = 1u << 2;
constexpr uint32_t all = 1u << 3;
} // namespace ParamRescan

struct HostParams
{
    void (*rescan)(const Host* host, uint32_t flags);
    void (*clear)(const Host* host, Id paramId, uint32_t flags);
    void (*requestFlush)(const Host* host);
};

// State.
constexpr const char* stateId = "clap.state";

struct InputStream
{
    void* ctx;
    /** Bytes read; 0 at the end, -1 on error. */
    int64_t (*read)(const InputStream* stream, void* buffer, uint64_t size);
};

struct OutputStream
{
    void* ctx;
    /** Bytes written; -1 on error. */
    int64_t (*write)(const OutputStream* stream, const void* buffer, uint64_t size);
};

// save writes the whole state to the stream; load reads one back from a stream.
struct PluginState
{
    bool (*save)(const Plugin* plugin, const OutputStream* stream);
    bool (*load)(const Plugin* plugin, const InputStream* stream);
};

struct HostState
{
    // Tells the host the plug-in's state changed since it was last saved.
    void (*markDirty)(const Host* host);
};

// Latency.
constexpr const char* latencyId = "clap.latency";

struct PluginLatency
{
    // Latency in samples.
    uint32_t (*get)(const Plugin* plugin);
};

struct HostLatency
{
    void (*changed)(const Host* host);
};

// Tail.
constexpr const char* tailId = "clap.tail";

struct PluginTail
{
    // Tail length in samples.
    uint32_t (*get)(const Plugin* plugin);
};

// Render mode.
constexpr const char* renderId = "clap.render";

namespace RenderMode
{
// The modes PluginRender::set accepts.
constexpr int32_t realtime = 0;
constexpr int32_t offline = 1;
} // namespace RenderMode

struct PluginRender
{
    bool (*hasHardRealtimeRequirement)(const Plugin* plugin);
    bool (*set)(const Plugin* plugin, int32_t mode);
};

// GUI.
constexpr const char* guiId = "clap.gui";
// Window API names; they are compared as strings with the api a host passes.
constexpr const char* windowApiX11 = "x11";
constexpr const char* windowApiWin32 = "win32";

struct Window
{
    const char* api;
    // Which member is valid depends on api: x11 holds an integer window id, the others pointers.
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    uint32_t aspectRatioWidth;
    uint32_t aspectRatioHeight;
};

struct PluginGui
{
    bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy)(const Plugin* plugin);
    bool (*setScale)(const Plugin* plugin, double scale);
    bool (*getSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*canResize)(const Plugin* plugin);
    bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjustSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*setSize)(const Plugin* plugin, uint32_t width, uint32_t height);
    bool (*setParent)(const Plugin* plugin, const Window* window);
    bool (*setTransient)(const Plugin* plugin, const Window* window);
    void (*suggestTitle)(const Plugin* plugin, const char* title);
    bool (*show)(const Plugin* plugin);
    bool (*hide)(const Plugin* plugin);
};

// Requests travelling from the plug-in to the host, such as a resize or the report that a window
// was closed.
struct HostGui
{
    void (*resizeHintsChanged)(const Host* host);
    bool (*requestResize)(const Host* host, uint32_t width, uint32_t height);
    bool (*requestShow)(const Host* host);
    bool (*requestHide)(const Host* host);
    void (*closed)(const Host* host, bool wasDestroyed);
};

// Thread check (host only).
constexpr const char* threadCheckId = "clap.thread-check";

struct HostThreadCheck
{
    bool (*isMainThread)(const Host* host);
    bool (*isAudioThread)(const Host* host);
};

// Log (host only).
constexpr const char* logId = "clap.log";

namespace LogSeverity
{
// Severity values for HostLog::log; the last two report the other side breaking the interface.
constexpr int32_t debug = 0;
constexpr int32_t info = 1;
constexpr int32_t warning = 2;
constexpr int32_t error = 3;
constexpr int32_t fatal = 4;
constexpr int32_t hostMisbehaving = 5;
constexpr int32_t pluginMisbehaving = 6;
} // namespace LogSeverity

struct HostLog
{
    void (*log)(const Host* host, int32_t severity, const char* message);
};
} // namespace tarvo::clap
