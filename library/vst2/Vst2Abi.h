#pragma once

// Binary interface between a VST 2.4 host and a plug-in, written from the
// interface's published facts (record layout, opcode numbers, flag bits).
// Both our plug-in client and our test host include this and nothing else of
// each other, so a mistake in one cannot be hidden by the same mistake in the
// other.

#include <cstdint>

namespace tarvo::vst2
{
struct Effect;

using HostCallback = intptr_t (*)(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherProc = intptr_t (*)(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(Effect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(Effect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(Effect* effect, int32_t index, float value);
using GetParameterProc = float (*)(Effect* effect, int32_t index);

/** The entry point's signature: the host passes its callback and gets the effect record. */
using EntryProc = Effect* (*)(HostCallback host);

constexpr int32_t fourCharCode(char a, char b, char c, char d) noexcept
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32_t effectMagic = fourCharCode('V', 's', 't', 'P');
constexpr intptr_t interfaceVersion = 2400;

/** The effect record that the entry point returns; 192 bytes on 64-bit targets. */
struct Effect
{
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc processAccumulatingDeprecated;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualitiesDeprecated;
    int32_t offQualitiesDeprecated;
    float ioRatioDeprecated;
    void* object; // the plug-in's own pointer
    void* user;   // the host's own pointer
    int32_t uniqueId;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(void*) != 8 || sizeof(Effect) == 192, "effect record layout");

namespace EffectFlags
{
constexpr int32_t hasEditor = 1 << 0;
constexpr int32_t canReplacing = 1 << 4;
constexpr int32_t programChunks = 1 << 5;
constexpr int32_t isSynth = 1 << 8;
constexpr int32_t noSoundInStop = 1 << 9;
constexpr int32_t canDoubleReplacing = 1 << 12;
} // namespace EffectFlags

/** Opcodes the host sends to the plug-in's dispatcher. */
namespace PluginOpcode
{
constexpr int32_t open = 0;
constexpr int32_t close = 1;
constexpr int32_t setProgram = 2;
constexpr int32_t getProgram = 3;
constexpr int32_t setProgramName = 4;
constexpr int32_t getProgramName = 5;
constexpr int32_t getParamLabel = 6;
constexpr int32_t getParamDisplay = 7;
constexpr int32_t getParamName = 8;
constexpr int32_t setSampleRate = 10;
constexpr int32_t setBlockSize = 11;
constexpr int32_t mainsChanged = 12;
constexpr int32_t editGetRect = 13;
constexpr int32_t editOpen = 14;
constexpr int32_t editClose = 15;
constexpr int32_t editIdle = 19;
constexpr int32_t getChunk = 23;
constexpr int32_t setChunk = 24;
constexpr int32_t processEvents = 25;
constexpr int32_t canBeAutomated = 26;
constexpr int32_t string2Parameter = 27;
constexpr int32_t getProgramNameIndexed = 29;
constexpr int32_t getInputProperties = 33;
constexpr int32_t getOutputProperties = 34;
constexpr int32_t getPlugCategory = 35;
constexpr int32_t setSpeakerArrangement = 42;
constexpr int32_t setBypass = 44;
constexpr int32_t getEffectName = 45;
constexpr int32_t getVendorString = 47;
constexpr int32_t getProductString = 48;
constexpr int32_t getVendorVersion = 49;
constexpr int32_t vendorSpecific = 50;
constexpr int32_t canDo = 51;
constexpr int32_t getTailSize = 52;
constexpr int32_t getParameterProperties = 56;
constexpr int32_t getVstVersion = 58;
constexpr int32_t editKeyDown = 59;
constexpr int32_t editKeyUp = 60;
constexpr int32_t setEditKnobMode = 61;
constexpr int32_t getMidiProgramName = 62;
constexpr int32_t getCurrentMidiProgram = 63;
constexpr int32_t getMidiProgramCategory = 64;
constexpr int32_t hasMidiProgramsChanged = 65;
constexpr int32_t getMidiKeyName = 66;
constexpr int32_t beginSetProgram = 67;
constexpr int32_t endSetProgram = 68;
constexpr int32_t getSpeakerArrangement = 69;
constexpr int32_t shellGetNextPlugin = 70;
constexpr int32_t startProcess = 71;
constexpr int32_t stopProcess = 72;
constexpr int32_t setTotalSampleToProcess = 73;
constexpr int32_t setPanLaw = 74;
constexpr int32_t beginLoadBank = 75;
constexpr int32_t beginLoadProgram = 76;
constexpr int32_t setProcessPrecision = 77;
constexpr int32_t getNumMidiInputChannels = 78;
constexpr int32_t getNumMidiOutputChannels = 79;
} // namespace PluginOpcode

/** Opcodes the plug-in sends to the host's callback. */
namespace HostOpcode
{
constexpr int32_t automate = 0;
constexpr int32_t version = 1;
constexpr int32_t currentId = 2;
constexpr int32_t idleDeprecated = 3;
constexpr int32_t getTime = 7;
constexpr int32_t processEvents = 8;
constexpr int32_t ioChanged = 13;
constexpr int32_t sizeWindow = 15;
constexpr int32_t getSampleRate = 16;
constexpr int32_t getBlockSize = 17;
constexpr int32_t getInputLatency = 18;
constexpr int32_t getOutputLatency = 19;
constexpr int32_t getCurrentProcessLevel = 23;
constexpr int32_t getAutomationState = 24;
constexpr int32_t getVendorString = 32;
constexpr int32_t getProductString = 33;
constexpr int32_t getVendorVersion = 34;
constexpr int32_t vendorSpecific = 35;
constexpr int32_t canDo = 37;
constexpr int32_t getLanguage = 38;
constexpr int32_t getDirectory = 41;
constexpr int32_t updateDisplay = 42;
constexpr int32_t beginEdit = 43;
constexpr int32_t endEdit = 44;
} // namespace HostOpcode

/** What getCurrentProcessLevel answers. */
namespace ProcessLevel
{
constexpr intptr_t unknown = 0;
constexpr intptr_t user = 1;
constexpr intptr_t realtime = 2;
constexpr intptr_t prefetch = 3;
constexpr intptr_t offline = 4;
} // namespace ProcessLevel

/** Plug-in categories answered to getPlugCategory. */
namespace PlugCategory
{
constexpr intptr_t unknown = 0;
constexpr intptr_t effect = 1;
constexpr intptr_t synth = 2;
constexpr intptr_t analysis = 3;
constexpr intptr_t mastering = 4;
constexpr intptr_t spacializer = 5;
constexpr intptr_t roomFx = 6;
constexpr intptr_t surroundFx = 7;
constexpr intptr_t restoration = 8;
constexpr intptr_t offlineProcess = 9;
constexpr intptr_t shell = 10;
constexpr intptr_t generator = 11;
} // namespace PlugCategory

/** canDo answers. */
namespace CanDo
{
constexpr intptr_t yes = 1;
constexpr intptr_t dontKnow = 0;
constexpr intptr_t no = -1;
} // namespace CanDo

/** Maximum string lengths of the interface, terminator excluded. */
namespace StringLength
{
constexpr int paramText = 8;           // documented size; hosts usually allow more
constexpr int paramTextPractical = 24; // what plug-ins commonly write, see notes
constexpr int programName = 24;
constexpr int effectName = 32;
constexpr int vendorString = 64;
constexpr int productString = 64;
constexpr int pinLabel = 64;
constexpr int pinShortLabel = 8;
} // namespace StringLength

struct PinProperties
{
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

static_assert(sizeof(PinProperties) == 128, "pin properties layout");

namespace PinFlags
{
constexpr int32_t isActive = 1 << 0;
constexpr int32_t isStereo = 1 << 1;
constexpr int32_t useSpeaker = 1 << 2;
} // namespace PinFlags

struct SpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    int32_t type;
    char future[28];
};

static_assert(sizeof(SpeakerProperties) == 112, "speaker properties layout");

/** Header of a speaker arrangement; hosts allocate room for numChannels entries. */
struct SpeakerArrangement
{
    int32_t type;
    int32_t numChannels;
    SpeakerProperties speakers[8];
};

namespace SpeakerArrangementType
{
constexpr int32_t userDefined = -2;
constexpr int32_t empty = -1;
constexpr int32_t mono = 0;
constexpr int32_t stereo = 1;
constexpr int32_t quadMusic = 11; // 4.0 (L R Ls Rs)
} // namespace SpeakerArrangementType

/** Editor rectangle returned through editGetRect. */
struct Rect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

/** Transport information answered to HostOpcode::getTime. */
struct TimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

namespace TimeInfoFlags
{
constexpr int32_t transportChanged = 1 << 0;
constexpr int32_t transportPlaying = 1 << 1;
constexpr int32_t transportCycleActive = 1 << 2;
constexpr int32_t transportRecording = 1 << 3;
constexpr int32_t nanosValid = 1 << 8;
constexpr int32_t ppqPosValid = 1 << 9;
constexpr int32_t tempoValid = 1 << 10;
constexpr int32_t barsValid = 1 << 11;
constexpr int32_t cyclePosValid = 1 << 12;
constexpr int32_t timeSigValid = 1 << 13;
} // namespace TimeInfoFlags

} // namespace tarvo::vst2
