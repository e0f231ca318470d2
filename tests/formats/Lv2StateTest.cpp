// A state saved by the LV2 plug-in is the document that the VST 2 plug-in's
// chunk holds, and either format's state restores the other.

#include "CambrelLv2.h"
#include "HostedEffect.h"

#include <juce_core/juce_core.h>

namespace
{
using cambrel::test::loadCambrelLv2;
using cambrel::test::runOneBlock;
using tarvo::lv2host::Lv2Plugin;
using tarvo::lv2host::StateProperty;
using tarvo::vst2host::HostedEffect;

// JUCE's LV2 wrapper keeps the whole state as one string property.
const std::string stateKey = std::string(CAMBREL_LV2_URI) + ":StateString";
// The atom type a string property must carry; documentIn expects it on the state property.
const std::string stringType = "http://lv2plug.in/ns/ext/atom#String";

// Loads the built VST 2 plug-in. A failure is recorded with the host's message and returns null.
std::unique_ptr<HostedEffect> loadVst2()
{
    auto loaded = HostedEffect::load(CAMBREL_PLUGIN_PATH);
    EXPECT_NE(loaded.effect, nullptr) << loaded.error;
    return std::move(loaded.effect);
}

/** The state document inside the LV2 state: JUCE's base64 of the processor's state. */
std::string documentIn(const std::vector<StateProperty>& state)
{
    for (const auto& property : state)
    {
        // Properties with other keys are skipped; only the wrapper's state string is decoded.
        if (property.key != stateKey)
            continue;
        EXPECT_EQ(property.type, stringType);
        juce::MemoryBlock document;
        // The stored value ends in a zero byte, as lv2StateHolding writes it, so trailing zero
        // characters are trimmed before base64 decoding.
        EXPECT_TRUE(document.fromBase64Encoding(
            juce::String::fromUTF8(property.value.data(), static_cast<int>(property.value.size()))
                .trimCharactersAtEnd(juce::String::charToString(0))));
        return document.toString().toStdString();
    }
    // With no state property, the test fails here and an empty document is returned, so any
    // comparison with it fails too.
    ADD_FAILURE() << "no " << stateKey << " in the LV2 state";
    return {};
}

std::vector<StateProperty> lv2StateHolding(const std::vector<uint8_t>& document)
{
    juce::MemoryBlock block(document.data(), document.size());
    const auto text = block.toBase64Encoding();
    // The +1 copies the terminating zero byte, so the value is stored as a zero-terminated string.
    std::vector<char> value(text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
    return {StateProperty{stateKey, stringType, value, 0}};
}

TEST(Lv2State, IsTheDocumentTheVst2ChunkHolds)
{
    auto lv2 = loadCambrelLv2();
    auto vst2 = loadVst2();
    ASSERT_NE(lv2, nullptr);
    ASSERT_NE(vst2, nullptr);

    // The same settings through each format's host interface.
    lv2->setParameter(lv2->findParameter("ab"), 1.0f);
    lv2->setParameter(lv2->findParameter("level"), -6.0f);
    runOneBlock(*lv2);
    // VST 2 parameter 0 is set at normalised 1.0 and parameter 1 by its text "-6", matching the ab
    // and level values given to the LV2 plug-in.
    ASSERT_TRUE(vst2->setParameter(0, 1.0f));
    ASSERT_TRUE(vst2->setParameterFromText(1, "-6"));

    const auto chunk = vst2->getChunk();
    ASSERT_TRUE(chunk.has_value());
    const std::string vst2Document(chunk->begin(), chunk->end());
    EXPECT_NE(vst2Document.find("<state"), std::string::npos) << vst2Document;
    // The decoded LV2 state must equal the VST 2 chunk byte for byte.
    EXPECT_EQ(documentIn(lv2->saveState()), vst2Document);
}

TEST(Lv2State, AVst2ChunkRestoresTheLv2PluginAndItsStateRestoresTheVst2Plugin)
{
    auto vst2 = loadVst2();
    ASSERT_NE(vst2, nullptr);
    ASSERT_TRUE(vst2->setParameter(0, 1.0f));
    ASSERT_TRUE(vst2->setParameterFromText(1, "-20"));
    const auto chunk = vst2->getChunk();
    ASSERT_TRUE(chunk.has_value());

    // VST 2 to LV2: the plug-in reports the restored values on its control output.
    auto lv2 = loadCambrelLv2();
    ASSERT_NE(lv2, nullptr);
    // The raw chunk bytes are wrapped as base64 under the wrapper's key, the same form that
    // documentIn reads.
    ASSERT_TRUE(lv2->restoreState(lv2StateHolding(*chunk)));
    runOneBlock(*lv2);
    const auto ab = lv2->reportedValue(lv2->findParameter("ab"));
    const auto level = lv2->reportedValue(lv2->findParameter("level"));
    ASSERT_TRUE(ab.has_value());
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(*ab, 1.0f);
    // Level is compared with a tolerance of 1e-4, not exactly.
    EXPECT_NEAR(*level, -20.0f, 1.0e-4f);

    // And back: another LV2 setting, saved, loaded into a fresh VST 2 instance.
    lv2->setParameter(lv2->findParameter("level"), -3.5f);
    runOneBlock(*lv2);
    const auto document = documentIn(lv2->saveState());
    auto other = loadVst2();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->setChunk(std::vector<uint8_t>(document.begin(), document.end())));
    // These are the display strings as the VST 2 host returns them, including ab's trailing space.
    EXPECT_EQ(other->parameterDisplay(0), "1.0 ");
    EXPECT_EQ(other->parameterDisplay(1), "-3.5 dB");
}

TEST(Lv2State, ADamagedStateIsRefusedWithoutHarm)
{
    auto lv2 = loadCambrelLv2();
    ASSERT_NE(lv2, nullptr);
    lv2->setParameter(lv2->findParameter("level"), -9.0f);
    runOneBlock(*lv2);
    const auto before = documentIn(lv2->saveState());

    // Three damaged states: text that is not a state document, a document cut off after "<state",
    // and the right key carrying an Int instead of a String.
    const std::vector<std::vector<StateProperty>> damaged{
        {StateProperty{stateKey, stringType, {'x', 'y', 'z', '\0'}, 0}},
        lv2StateHolding(std::vector<uint8_t>{'<', 's', 't', 'a', 't', 'e'}),
        {StateProperty{stateKey, "http://lv2plug.in/ns/ext/atom#Int", {1, 0, 0, 0}, 0}},
    };
    for (const auto& state : damaged)
    {
        // The return value is ignored; after each attempt the saved state must still equal the
        // state from before.
        lv2->restoreState(state);
        runOneBlock(*lv2);
        EXPECT_EQ(documentIn(lv2->saveState()), before);
    }
}
} // namespace
