/*
 * Checks the host's query and setter wrappers against the AB fixtures. These cover identity
 * strings, flags and the three canDo answers. They cover pin properties, speaker arrangements, and
 * parameter names, labels, displays and values. Index range checks, text input, and listing,
 * selecting and renaming programs are covered too. Texts a plug-in writes past their room must
 * land in the contract log. The editor must open and close with the given parent and display
 * value.
 */
#include "LoadFixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
using test::askFixture;
using test::loadFixture;

TEST(HostQueries, IdentityTextsAndAnswers)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->effectName(), "Fixture AB");
    EXPECT_EQ(effect->vendorString(), "Tarvo Tests");
    EXPECT_EQ(effect->productString(), "Fixture");
    EXPECT_EQ(effect->vendorVersion(), 0x10203);
    EXPECT_EQ(effect->category(), vst2::PlugCategory::effect);
    EXPECT_EQ(effect->vstVersion(), vst2::interfaceVersion);
    EXPECT_TRUE(effect->hasFlag(vst2::EffectFlags::canReplacing));
    EXPECT_FALSE(effect->hasFlag(vst2::EffectFlags::isSynth));
    EXPECT_TRUE(effect->contractProblems().empty());
}

TEST(HostQueries, CanDoMapsTheThreeAnswers)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->canDo("bypass"), CanDoAnswer::yes);
    EXPECT_EQ(effect->canDo("receiveVstMidiEvent"), CanDoAnswer::no);
    EXPECT_EQ(effect->canDo("somethingNobodyAsks"), CanDoAnswer::dontKnow);
}

TEST(HostQueries, PinPropertiesAndSpeakerArrangement)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    // Input pin 2 exists among the four inputs, while the effect has only two outputs, so output
    // pin 2 gets no properties.
    auto pin = effect->inputProperties(2);
    ASSERT_TRUE(pin.has_value());
    EXPECT_STREQ(pin->label, "B 0");
    EXPECT_TRUE(pin->flags & vst2::PinFlags::isStereo);
    EXPECT_FALSE(effect->outputProperties(2).has_value());

    namespace Type = vst2::SpeakerArrangementType;
    EXPECT_TRUE(effect->setSpeakerArrangement(Type::quadMusic, 4, Type::stereo, 2));
    // The answer is the plug-in's own: it accepts the four-channel input and turns down stereo in.
    EXPECT_FALSE(effect->setSpeakerArrangement(Type::stereo, 2, Type::stereo, 2));
    // More channels than the host's arrangement has room for is never sent.
    EXPECT_FALSE(effect->setSpeakerArrangement(Type::userDefined, 9, Type::stereo, 2));
}

TEST(HostQueries, ParameterTextsAndValues)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parameterName(0), "A / B");
    EXPECT_EQ(effect->parameterName(1), "Level");
    EXPECT_EQ(effect->parameterLabel(1), "dB");
    EXPECT_EQ(effect->parameterDisplay(1), "0.0");

    EXPECT_TRUE(effect->setParameter(1, 0.5f));
    EXPECT_FLOAT_EQ(effect->parameter(1), 0.5f);
    // The fixture's display turns 0.5 into "-47.0", which the text-input test below sends back.
    EXPECT_EQ(effect->parameterDisplay(1), "-47.0");
    EXPECT_TRUE(effect->canBeAutomated(1));
}

TEST(HostQueries, ParameterIndexOutsideTheEffectIsNotSent)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    // The index one below zero, the one just past the two parameters and a far larger one are all
    // refused without a call, and reading gives 0.
    for (int32_t index : {-1, 2, 1000})
    {
        EXPECT_FALSE(effect->setParameter(index, 0.5f)) << index;
        EXPECT_EQ(effect->parameter(index), 0.0f) << index;
        EXPECT_FALSE(effect->setParameterFromText(index, "1")) << index;
    }
}

TEST(HostQueries, OutOfRangeValuesAreHandedOnForThePlugInToClamp)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    // The host passes 1.5 and -3 through unchanged; the fixture clamps them to 1 and 0.
    effect->setParameter(1, 1.5f);
    EXPECT_FLOAT_EQ(effect->parameter(1), 1.0f);
    effect->setParameter(1, -3.0f);
    EXPECT_FLOAT_EQ(effect->parameter(1), 0.0f);
}

TEST(HostQueries, TextInputReportsWhetherThePlugInTookIt)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->setParameterFromText(1, "-47"));
    EXPECT_NEAR(effect->parameter(1), 0.5f, 1e-6f);
    EXPECT_TRUE(effect->setParameterFromText(0, "B"));
    EXPECT_FLOAT_EQ(effect->parameter(0), 1.0f);
    // "loud" names no choice of the A / B parameter, so the fixture refuses it and the call
    // reports false.
    EXPECT_FALSE(effect->setParameterFromText(0, "loud"));

    auto withoutTextInput = loadFixture(FIXTURE_AB_NO_TEXT);
    ASSERT_NE(withoutTextInput, nullptr);
    // The fixture without text input rejects the same text that worked above.
    EXPECT_FALSE(withoutTextInput->setParameterFromText(1, "-47"));
}

TEST(HostQueries, ProgramsAreListedSelectedAndRenamed)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->programNameIndexed(0), "Init");
    EXPECT_EQ(effect->programNameIndexed(2), "Dark");
    // Only three programs exist, so index 3 yields no name at all.
    EXPECT_EQ(effect->programNameIndexed(3), std::nullopt);

    EXPECT_TRUE(effect->setProgram(1));
    EXPECT_EQ(effect->currentProgram(), 1);
    EXPECT_EQ(effect->programName(), "Bright");
    EXPECT_FALSE(effect->setProgram(3));
    EXPECT_FALSE(effect->setProgram(-1));
    // The refused selections leave the current program unchanged at 1.
    EXPECT_EQ(effect->currentProgram(), 1);

    // Names longer than the interface's 24 characters are cut before they are sent.
    effect->setProgramName("A name far longer than any program name may be");
    // The name is cut to exactly 24 characters, and since what was sent fit, no contract problem
    // is logged.
    EXPECT_EQ(effect->programName(), "A name far longer than a");
    EXPECT_TRUE(effect->contractProblems().empty());
}

TEST(HostQueries, TextsWrittenPastTheInterfacesRoomAreReported)
{
    auto effect = loadFixture(FIXTURE_OVERLONG_TEXT);
    ASSERT_NE(effect, nullptr);
    // Only the first five characters are compared, since the plug-in writes more than the field
    // holds.
    const std::string name = effect->parameterName(1);
    EXPECT_EQ(name.substr(0, 5), "Level");
    // The result is discarded; the call is made so the overlong program name is written and
    // logged.
    effect->programName();

    const auto problems = effect->contractProblems();
    ASSERT_EQ(problems.size(), 2u);
    // The problem states both the bytes written, 41, and the room the interface allows, 25.
    EXPECT_NE(problems[0].find("parameter name 1 wrote 41 bytes, room for 25"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("program name"), std::string::npos) << problems[1];
}

TEST(HostQueries, EditorGetsTheParentWindowAndDisplay)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    auto rect = effect->editorRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->right - rect->left, 200);
    EXPECT_EQ(rect->bottom - rect->top, 100);

    int fakeWindow = 0;
    // The address of fakeWindow reaches the fixture unchanged as the parent pointer, and 1234 as
    // the display value.
    EXPECT_TRUE(effect->openEditor(&fakeWindow, 1234));
    EXPECT_TRUE(effect->isEditorOpen());
    // A second open is refused while the editor is open.
    EXPECT_FALSE(effect->openEditor(&fakeWindow)); // already open
    EXPECT_EQ(askFixture(*effect, "edpa"), reinterpret_cast<intptr_t>(&fakeWindow));
    EXPECT_EQ(askFixture(*effect, "eddi"), 1234);

    effect->closeEditor();
    EXPECT_FALSE(effect->isEditorOpen());
    // Closing the editor clears the parent pointer the fixture holds.
    EXPECT_EQ(askFixture(*effect, "edpa"), 0);
}
} // namespace
} // namespace tarvo::vst2host
