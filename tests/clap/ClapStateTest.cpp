// The CLAP plug-in's state: the same document as the other formats', read
// from a stream in whatever pieces the host gives, and hostile, truncated or
// broken streams refused with the state kept.

#include "ClapHost.h"
#include "support/HostileXml.h"

using cambrel::test::fourChannels;
using cambrel::test::loadClap;
using cambrel::test::loadVst2;
using cambrel::test::renderClap;
namespace ParamId = cambrel::test::ParamId;

namespace
{
std::vector<double> valuesOf(const cambrel::test::HostedPlugin& plugin)
{
    std::vector<double> values;
    for (uint32_t id = 0; id < plugin.paramCount(); ++id)
        values.push_back(plugin.paramValue(id).value_or(-1.0));
    return values;
}

/** A plug-in set to B at -6 dB with matching on. */
std::unique_ptr<cambrel::test::HostedPlugin> setUpPlugin()
{
    auto plugin = loadClap();
    const auto level = plugin->textToValue(ParamId::level, "-6");
    EXPECT_TRUE(level);
    plugin->flush(
        {{0, ParamId::ab, 1.0}, {0, ParamId::level, level.value_or(0.0)}, {0, ParamId::match, 1.0}});
    return plugin;
}

class ClapStatePieces : public ::testing::TestWithParam<size_t>
{
};

TEST_P(ClapStatePieces, ASavedStateRestoresEveryValueInAFreshInstanceWhateverPiecesTheStreamGives)
{
    auto source = setUpPlugin();
    ASSERT_TRUE(source);
    const auto state = source->saveState();
    ASSERT_TRUE(state && !state->empty());

    auto restored = loadClap();
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->loadState(*state, GetParam()));
    EXPECT_EQ(valuesOf(*restored), valuesOf(*source));
    EXPECT_EQ(restored->saveState(), state);
}

INSTANTIATE_TEST_SUITE_P(Pieces, ClapStatePieces, ::testing::Values(size_t{1}, size_t{7}, size_t{1} << 20));

TEST(ClapState, IsTheDocumentTheVst2PluginReadsAndWrites)
{
    // CLAP to VST 2.
    auto clapPlugin = setUpPlugin();
    ASSERT_TRUE(clapPlugin);
    const auto clapState = clapPlugin->saveState();
    ASSERT_TRUE(clapState);
    auto vst2 = loadVst2();
    ASSERT_TRUE(vst2);
    ASSERT_TRUE(vst2->setChunk(*clapState));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(vst2->parameter(i),
                        static_cast<float>(*clapPlugin->paramValue(static_cast<uint32_t>(i))))
            << i;

    // VST 2 to CLAP: the level it plays is the one the chunk holds.
    auto other = loadVst2();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->setParameterFromText(ParamId::level, "-12"));
    const auto chunk = other->getChunk();
    ASSERT_TRUE(chunk);
    auto fresh = loadClap();
    ASSERT_TRUE(fresh && fresh->loadState(*chunk));
    EXPECT_EQ(fresh->valueToText(ParamId::level, *fresh->paramValue(ParamId::level)), "-12.0 dB");
}

class ClapHostileState : public ::testing::TestWithParam<tarvo::test::HostileXml>
{
};

TEST_P(ClapHostileState, IsRefusedAndThePlugInKeepsItsStateAndRuns)
{
    auto plugin = setUpPlugin();
    ASSERT_TRUE(plugin);
    const auto before = plugin->saveState();
    const auto& document = GetParam().document;
    EXPECT_FALSE(plugin->loadState({document.begin(), document.end()}));
    EXPECT_EQ(plugin->saveState(), before);

    ASSERT_TRUE(plugin->activate(48000.0, 256));
    const auto out = renderClap(*plugin, fourChannels(1024), 256);
    EXPECT_EQ(out[0].size(), 1024u);
}

INSTANTIATE_TEST_SUITE_P(StateThroughHost, ClapHostileState,
                         ::testing::ValuesIn(tarvo::test::hostileXmlDocuments()),
                         [](const auto& paramInfo) { return tarvo::test::testNameOf(paramInfo.param.what); });

TEST(ClapState, TruncatedBrokenOrEndlessStreamsAreRefusedAndTheStateKept)
{
    auto plugin = setUpPlugin();
    ASSERT_TRUE(plugin);
    const auto before = plugin->saveState();
    ASSERT_TRUE(before);

    // Cut in the middle: no complete document.
    const std::vector<uint8_t> half(before->begin(), before->begin() + static_cast<long>(before->size() / 2));
    EXPECT_FALSE(plugin->loadState(half));
    // The stream fails part-way.
    EXPECT_FALSE(plugin->loadState(*before, 64, before->size() / 2));
    // Empty.
    EXPECT_FALSE(plugin->loadState({}));
    // Far larger than any state of ours: refused before it is all read.
    std::vector<uint8_t> huge(32u << 20, ' ');
    EXPECT_FALSE(plugin->loadState(huge));

    EXPECT_EQ(plugin->saveState(), before);
}
} // namespace
