// What a host learns about the built plug-in through its entry point.

#include "CambrelHost.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace tarvo::vst2;
using cambrel::test::loadCambrel;
using tarvo::vst2host::CanDoAnswer;

namespace
{
/** The project's version as hosts get it: one byte each for major, minor and patch. */
int projectVersionCode()
{
    // The version text must parse as exactly three dot-separated integers; if sscanf reads fewer,
    // the expectation fails and the unread parts stay 0.
    int major = 0, minor = 0, patch = 0;
    EXPECT_EQ(std::sscanf(CAMBREL_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    // Each part is packed into its own byte above the next, so "1.2.3" gives (1 << 16) | (2 << 8)
    // | 3 = 65536 + 512 + 3 = 66051; a part of 256 or more would spill into the byte above it.
    return (major << 16) | (minor << 8) | patch;
}

TEST(CambrelIdentity, RecordAndDispatcherAnswerTheProductsIdentity)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);

    // The magic field is checked on the raw record itself, so a plug-in that answers the
    // dispatcher correctly but fills the record wrongly still fails.
    EXPECT_EQ(effect->rawEffect()->magic, effectMagic);
    EXPECT_EQ(effect->effectName(), "Cambrel");
    EXPECT_EQ(effect->productString(), "Cambrel");
    EXPECT_EQ(effect->vendorString(), "Velquist");
    // The expected ID is built with fourCharCode from four characters rather than written as a
    // number, so a change in character order shows up here.
    EXPECT_EQ(effect->uniqueId(), fourCharCode('C', 'r', 'b', 'l'));
    // Both the effect's own version and the vendor version must equal the packed project version,
    // so the build version reaches hosts through both queries.
    EXPECT_EQ(effect->version(), projectVersionCode());
    EXPECT_EQ(effect->vendorVersion(), projectVersionCode());
    EXPECT_EQ(effect->vstVersion(), 2400);
    EXPECT_EQ(effect->category(), PlugCategory::effect);
    EXPECT_EQ(effect->numInputs(), 4);
    EXPECT_EQ(effect->numOutputs(), 2);
    EXPECT_EQ(effect->numParameters(), 5); // "ab", "level", "match", "align", "delta"
    // Names as VST 2 hosts show them, in plain ASCII.
    EXPECT_EQ(effect->parameterName(3), "Align");
    EXPECT_EQ(effect->parameterName(4), "Delta");
    EXPECT_GE(effect->numPrograms(), 1);
    EXPECT_EQ(effect->initialDelay(), 0);
    EXPECT_EQ(effect->tailSize(), 1); // "no tail"
    // After all the queries above, the host must have no contract problems on record for this
    // effect.
    EXPECT_TRUE(effect->contractProblems().empty());
}

TEST(CambrelIdentity, FlagsDeclareReplacingChunksAndSilenceInStopOnly)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->hasFlag(EffectFlags::canReplacing));
    EXPECT_TRUE(effect->hasFlag(EffectFlags::programChunks));
    EXPECT_TRUE(effect->hasFlag(EffectFlags::noSoundInStop));
    EXPECT_FALSE(effect->hasFlag(EffectFlags::isSynth));
    EXPECT_FALSE(effect->hasFlag(EffectFlags::canDoubleReplacing));
    // Double processing is declared absent in two places that must agree: the flag just checked
    // and a null double-processing function pointer.
    EXPECT_EQ(effect->rawEffect()->processDoubleReplacing, nullptr);
    // Asking for precision 1 is refused with 0, while asking for precision 0 is accepted with 1.
    EXPECT_EQ(effect->dispatch(PluginOpcode::setProcessPrecision, 0, 1), 0); // no double precision
    EXPECT_EQ(effect->dispatch(PluginOpcode::setProcessPrecision, 0, 0), 1);
}

TEST(CambrelIdentity, MidiAndEventQueriesAnswerNo)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    // Each query is checked separately, and its name is streamed into the failure message so the
    // failing string is named.
    for (const char* query : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents",
                              "sendVstEvents", "sendVstMidiEvent", "sendVstMidiEvents"})
        EXPECT_EQ(effect->canDo(query), CanDoAnswer::no) << query;
    EXPECT_EQ(effect->canDo("receiveVstTimeInfo"), CanDoAnswer::yes);
    // Any string the plug-in does not know must get the neutral dontKnow answer, not a no.
    EXPECT_EQ(effect->canDo("something new"), CanDoAnswer::dontKnow);
}

TEST(CambrelIdentity, ParametersAsTheHostSeesThem)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parameterName(0), "A / B");
    EXPECT_EQ(effect->parameterLabel(0), "");
    EXPECT_EQ(effect->parameterDisplay(0), "0.0 ");
    EXPECT_EQ(effect->parameter(0), 0.0f);
    EXPECT_EQ(effect->parameterName(1), "Level");
    EXPECT_EQ(effect->parameterLabel(1), "dB");
    EXPECT_EQ(effect->parameterDisplay(1), "0.0 dB");
    // The level parameter's default of 0 dB maps to a normalized value of about 0.747, and -6 dB
    // to about 0.548, so the mapping from decibels to the 0..1 range is not linear.
    EXPECT_NEAR(effect->parameter(1), 0.747, 0.001);
    EXPECT_TRUE(effect->canBeAutomated(0));

    ASSERT_TRUE(effect->setParameterFromText(1, "-6"));
    EXPECT_NEAR(effect->parameter(1), 0.548, 0.001);
    EXPECT_EQ(effect->parameterDisplay(1), "-6.0 dB");

    // A normalized 0.7 on the A / B parameter is stored as exactly 1.0, and the display follows
    // the stored value.
    effect->setParameter(0, 0.7f);
    EXPECT_EQ(effect->parameter(0), 1.0f); // snaps to B
    EXPECT_EQ(effect->parameterDisplay(0), "1.0 ");

    // There are five parameters, so index 5 is the first out of range; setting it returns false,
    // and asking for the name of index 7 gives an empty string.
    EXPECT_FALSE(effect->setParameter(5, 0.5f));
    EXPECT_EQ(effect->parameterName(7), "");
    EXPECT_TRUE(effect->contractProblems().empty());
}

TEST(CambrelIdentity, PinsAndSpeakerArrangementDescribeFourInTwoOut)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);

    const auto aLeft = effect->inputProperties(0);
    ASSERT_TRUE(aLeft.has_value());
    EXPECT_STREQ(aLeft->label, "A Left");
    EXPECT_NE(aLeft->flags & PinFlags::isStereo, 0);
    const auto bLeft = effect->inputProperties(2);
    ASSERT_TRUE(bLeft.has_value());
    EXPECT_STREQ(bLeft->label, "B Left");
    EXPECT_TRUE(effect->outputProperties(1).has_value());
    // Inputs 0 to 3 and outputs 0 to 1 exist, so input 4 and output 2 are one past the end and
    // must return no properties.
    EXPECT_FALSE(effect->inputProperties(4).has_value());
    EXPECT_FALSE(effect->outputProperties(2).has_value());

    // Only four inputs and two outputs are accepted; a stereo-in, stereo-out request is refused.
    EXPECT_TRUE(effect->setSpeakerArrangement(SpeakerArrangementType::quadMusic, 4,
                                              SpeakerArrangementType::stereo, 2));
    EXPECT_FALSE(
        effect->setSpeakerArrangement(SpeakerArrangementType::stereo, 2, SpeakerArrangementType::stereo, 2));

    SpeakerArrangement* inputs = nullptr;
    SpeakerArrangement* outputs = nullptr;
    // The input arrangement pointer's address travels in the integer value argument and the
    // output's in the pointer argument; the plug-in writes both pointers and returns 1.
    EXPECT_EQ(effect->dispatch(PluginOpcode::getSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&inputs),
                               &outputs),
              1);
    ASSERT_NE(inputs, nullptr);
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(inputs->numChannels, 4);
    EXPECT_EQ(outputs->numChannels, 2);
}

TEST(CambrelIdentity, ProgramsStartWithDefault)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->currentProgram(), 0);
    EXPECT_EQ(effect->programName(), "Default");
    EXPECT_EQ(effect->programNameIndexed(0), std::optional<std::string>("Default"));
    // Program indices run from 0 to numPrograms() - 1, so numPrograms() itself must give no name.
    EXPECT_FALSE(effect->programNameIndexed(effect->numPrograms()).has_value());
}

TEST(CambrelIdentity, HasAnEditorOfFixedSize)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->hasFlag(EffectFlags::hasEditor));
    // The size is known before any window exists, and without a display.
    const auto rect = effect->editorRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->top, 0);
    // The fixed editor rectangle is 408 by 168, starting at the origin.
    EXPECT_EQ(rect->right, 408);
    EXPECT_EQ(rect->bottom, 168);
}

TEST(CambrelIdentity, LegacyEntryNameGivesTheSameEffect)
{
#ifdef _WIN32
    auto* module = ::LoadLibraryA(CAMBREL_PLUGIN_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(::GetProcAddress(module, "VSTPluginMain")), nullptr);
    EXPECT_NE(reinterpret_cast<void*>(::GetProcAddress(module, "main")), nullptr);
    ::FreeLibrary(module);
#else
    // The module is opened directly, without the host, and RTLD_NOW makes dlopen fail at once if
    // any symbol cannot be resolved.
    auto* module = dlopen(CAMBREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(dlsym(module, "VSTPluginMain"), nullptr);
    // Both entry names must be exported from the same module.
    EXPECT_NE(dlsym(module, "main"), nullptr);
    dlclose(module);
#endif
}
} // namespace
