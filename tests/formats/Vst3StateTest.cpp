// A state saved by the VST3 plug-in holds the VST 2 plug-in's chunk, byte for
// byte, followed by JUCE's own trailer (bypass), and either format's state
// restores the other.

#include "CambrelVst3.h"
#include "HostedEffect.h"

#include <string>

namespace
{
using cambrel::test::loadCambrelVst3;
using cambrel::test::normalisedLevel;
using tarvo::vst2host::HostedEffect;

// JUCE's VST3 wrapper ends its state with this word after its trailer.
const std::string trailerEnd = "JUCEPrivateData";

std::unique_ptr<HostedEffect> loadVst2()
{
    auto loaded = HostedEffect::load(CAMBREL_PLUGIN_PATH);
    EXPECT_NE(loaded.effect, nullptr) << loaded.error;
    return std::move(loaded.effect);
}

/** Sets values through a block's parameter changes, as a host automates them. */
void setThroughABlock(cambrel::test::Vst3Plugin& plugin, double ab, double level)
{
    plugin.setParameter(plugin.findParameter("A / B"), ab);
    plugin.setParameter(plugin.findParameter("Level"), level);
    std::vector<float> silence(64, 0.0f), left(64), right(64);
    const float* ins[] = {silence.data(), silence.data(), silence.data(), silence.data()};
    float* outs[] = {left.data(), right.data()};
    ASSERT_TRUE(plugin.process(ins, outs, 64));
}

TEST(Vst3State, HoldsTheVst2ChunkFollowedByJucesTrailer)
{
    auto vst2 = loadVst2();
    auto vst3 = loadCambrelVst3(48000.0, 64);
    ASSERT_NE(vst2, nullptr);
    ASSERT_NE(vst3, nullptr);
    ASSERT_TRUE(vst3->activate());

    // The same values in both: B at -12 dB.
    const auto level = normalisedLevel(-12.0);
    vst2->setParameter(0, 1.0f);
    vst2->setParameter(1, static_cast<float>(level));
    setThroughABlock(*vst3, 1.0, static_cast<float>(level));

    const auto chunk = vst2->getChunk();
    const auto state = vst3->saveState();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_TRUE(state.has_value());
    ASSERT_GT(state->size(), chunk->size() + trailerEnd.size());
    EXPECT_TRUE(std::equal(chunk->begin(), chunk->end(), state->begin()))
        << std::string(state->begin(), state->end());
    EXPECT_EQ(std::string(state->end() - static_cast<long>(trailerEnd.size()), state->end()), trailerEnd);
    vst3->deactivate();
}

TEST(Vst3State, AVst2ChunkRestoresTheVst3PluginAndItsStateRestoresTheVst2Plugin)
{
    auto source = loadVst2();
    ASSERT_NE(source, nullptr);
    source->setParameter(0, 1.0f);
    source->setParameter(1, static_cast<float>(normalisedLevel(-12.0)));
    const auto chunk = source->getChunk();
    ASSERT_TRUE(chunk.has_value());

    // A project saved by the VST 2 plug-in, opened with the VST3 plug-in.
    auto vst3 = loadCambrelVst3();
    ASSERT_NE(vst3, nullptr);
    ASSERT_TRUE(vst3->restoreState(*chunk));
    const auto level = vst3->findParameter("Level");
    auto restored = vst3->saveState();
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(std::equal(chunk->begin(), chunk->end(), restored->begin()));

    // And back: the VST3 state opened with the VST 2 plug-in.
    auto target = loadVst2();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->setChunk(*restored));
    EXPECT_EQ(target->parameter(0), 1.0f);
    EXPECT_NEAR(target->parameter(1), normalisedLevel(-12.0), 1.0e-6);
    EXPECT_EQ(target->parameterDisplay(1), vst3->displayText(level, normalisedLevel(-12.0)));
}
} // namespace
