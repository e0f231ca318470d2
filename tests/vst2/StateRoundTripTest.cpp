// State and programs through the plug-in's real entry point: chunks saved by
// one instance and loaded by another, chunks we did not write, and the
// program calls that hosts make.

#include "CambrelAudioProcessor.h"
#include "CambrelDescription.h"
#include "CambrelHost.h"
#include "vst2/EffectInstance.h"

#include <juce_core/juce_core.h>
#include <string>

using cambrel::test::loadCambrel;
using tarvo::vst2host::HostEvent;

namespace
{
// Saved programs are written here as name.xml files, and a new instance lists them after its
// built-in Default. Setup and teardown delete the folder so each test starts from one program.
juce::File programsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("com.velquist/Cambrel/programs");
}

// Copies the bytes one to one into a string so a chunk can be searched and edited as text; bytesOf
// does the reverse.
std::string textOf(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

/** Every test starts and ends without programs on disk. */
struct StateThroughHost : ::testing::Test
{
    // The result is dropped because the folder is often absent, and that is not a failure here.
    void SetUp() override { (void)programsFolder().deleteRecursively(); }
    void TearDown() override { (void)programsFolder().deleteRecursively(); }
};
} // namespace

TEST_F(StateThroughHost, ChunkFromOneInstanceRestoresAnotherAndSavesTheSameBytes)
{
    auto source = loadCambrel();
    auto target = loadCambrel();
    ASSERT_TRUE(source && target);
    source->setParameter(0, 1.0f);
    source->setParameter(1, 0.37f);

    // Both chunk kinds are checked: the whole bank (false) and one program (true). Each must start
    // with an XML declaration, load into the second instance and save back byte for byte equal to
    // the source's chunk.
    for (const bool presetOnly : {false, true})
    {
        const auto chunk = source->getChunk(presetOnly);
        ASSERT_TRUE(chunk.has_value());
        EXPECT_EQ(textOf(*chunk).rfind("<?xml", 0), 0u);

        ASSERT_TRUE(target->setChunk(*chunk, presetOnly));
        EXPECT_FLOAT_EQ(target->parameter(0), 1.0f) << presetOnly;
        EXPECT_NEAR(target->parameter(1), source->parameter(1), 1e-6f) << presetOnly;
        EXPECT_EQ(target->getChunk(presetOnly), chunk) << presetOnly;
    }
    EXPECT_TRUE(target->contractProblems().empty());
}

TEST_F(StateThroughHost, ChunkFromABuildWithAnExtraParameterLoadsWithoutHarm)
{
    auto source = loadCambrel();
    auto target = loadCambrel();
    ASSERT_TRUE(source && target);
    source->setParameter(1, 0.5f);
    auto text = textOf(*source->getChunk());

    // The unknown parameter and element go just before the closing tag so the document stays well
    // formed. The expectations show they are skipped: parameter 1 keeps 0.5, the count stays 5,
    // and the chunk saved again equals the source's.
    const auto end = text.rfind("</state>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "  <param uid=\"width\" val=\"3.5\"/>\r\n  <extra/>\r\n");

    ASSERT_TRUE(target->setChunk(bytesOf(text)));
    EXPECT_NEAR(target->parameter(1), 0.5f, 1e-6f);
    EXPECT_EQ(target->numParameters(), 5);
    EXPECT_EQ(target->getChunk(), source->getChunk());
}

TEST_F(StateThroughHost, ChunksThatAreNotOursChangeNothing)
{
    auto effect = loadCambrel();
    ASSERT_TRUE(effect);
    effect->setParameter(1, 0.25f);
    const auto before = effect->getChunk();

    std::string deep;
    // Builds 100000 nested open elements after <state>, to test a parser that recurses once per
    // level.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // The inputs are text that is not XML, XML cut off mid-attribute, bytes that are not text, and
    // the deep nesting. setChunk's result is not asserted; only that parameter 1 keeps 0.25 after
    // each.
    for (const auto& chunk : {bytesOf("level=6"), bytesOf("<state><param uid=\"lev"),
                              bytesOf("\xff\xfe\x00\x01"), bytesOf("<state>" + deep)})
    {
        effect->setChunk(chunk);
        EXPECT_FLOAT_EQ(effect->parameter(1), 0.25f);
    }

    // What a careless host sends: no data, or a size of zero.
    char byte = '<';
    // A size of zero with data, then a size with a null pointer: dispatch must answer 0 to both.
    // The chunk saved afterwards must match the one taken before all six attempts.
    EXPECT_EQ(effect->dispatch(tarvo::vst2::PluginOpcode::setChunk, 0, 0, &byte), 0);
    EXPECT_EQ(effect->dispatch(tarvo::vst2::PluginOpcode::setChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(effect->getChunk(), before);
}

TEST_F(StateThroughHost, ProgramsAreListedNamedAndSelectedThroughTheHost)
{
    auto effect = loadCambrel();
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->numPrograms(), 1);
    EXPECT_EQ(effect->currentProgram(), 0);
    EXPECT_EQ(effect->programName(), "Default");
    EXPECT_EQ(effect->programNameIndexed(0), "Default");
    EXPECT_EQ(effect->programNameIndexed(1), std::nullopt);

    // Naming the current program writes it to disk as Mastering.xml and asks the host to refresh
    // its display.
    effect->setProgramName("Mastering");
    EXPECT_EQ(effect->programName(), "Mastering");
    EXPECT_TRUE(programsFolder().getChildFile("Mastering.xml").existsAsFile());
    EXPECT_FALSE(effect->hostEvents().eventsOfKind(HostEvent::Kind::updateDisplay).empty());

    // A fresh instance reads the folder, so it lists two programs, with the saved one at index 1.
    auto next = loadCambrel();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->numPrograms(), 2);
    EXPECT_EQ(next->programNameIndexed(1), "Mastering");
    next->setParameter(1, 0.9f);
    // Events are cleared so the updateDisplay checked below can only come from setProgram. The
    // parameter moving away from 0.9 shows the program's stored values were applied.
    next->hostEvents().clear();
    EXPECT_TRUE(next->setProgram(1));
    EXPECT_EQ(next->currentProgram(), 1);
    EXPECT_NE(next->parameter(1), 0.9f);
    EXPECT_FALSE(next->hostEvents().eventsOfKind(HostEvent::Kind::updateDisplay).empty());
}

TEST_F(StateThroughHost, ProgramRightAfterAProjectLoadDoesNotOverwriteTheRestoredState)
{
    auto source = loadCambrel();
    ASSERT_TRUE(source);
    // The program is written before parameter 1 becomes 0.2, so loading program 1 would change it;
    // the chunk carries 0.2.
    source->setProgramName("Saved");
    source->setParameter(1, 0.2f);
    const auto chunk = source->getChunk();

    auto target = loadCambrel();
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->setChunk(*chunk));
    // The host selects program 1 right after restoring the chunk, and the restored value must
    // survive that call.
    target->setProgram(1);
    EXPECT_NEAR(target->parameter(1), 0.2f, 1e-6f);
}

//==============================================================================
// The effect record follows the program list when the editor changes it.

namespace
{
// A host callback that answers the version query with interfaceVersion and returns 0 for every
// other opcode.
intptr_t quietHost(tarvo::vst2::Effect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == tarvo::vst2::HostOpcode::version ? tarvo::vst2::interfaceVersion : 0;
}
} // namespace

TEST_F(StateThroughHost, ProgramCountInTheEffectRecordFollowsSavesAndDeletes)
{
    // The effect is built straight from the entry function rather than through loadCambrel. That
    // lets the test reach the processor behind it, but the test must then close the effect itself
    // at the end.
    auto* effect = tarvo::vst2::createEffect(&quietHost, cambrel::vst2Description());
    ASSERT_NE(effect, nullptr);
    auto& processor =
        dynamic_cast<CambrelAudioProcessor&>(tarvo::vst2::EffectInstance::fromEffect(effect)->getProcessor());

    processor.saveProgram("One");
    processor.saveProgram("Two");
    // One built-in program plus two saved ones gives 3, and deleting index 1 leaves 2. The
    // record's numPrograms field is read directly, with no dispatch call.
    EXPECT_EQ(effect->numPrograms, 3);
    processor.deleteProgram(1);
    EXPECT_EQ(effect->numPrograms, 2);

    effect->dispatcher(effect, tarvo::vst2::PluginOpcode::close, 0, 0, nullptr, 0.0f);
}
