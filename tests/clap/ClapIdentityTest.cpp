// What a CLAP host learns of Cambrel before it plays a sample: the factory's
// descriptor, the ports of each configuration, the parameters as the VST 2
// plug-in shows them, latency, tail, render mode and the GUI's window system.

#include "ClapHost.h"

#include <cstring>

using cambrel::test::loadClap;
using cambrel::test::loadVst2;
namespace ParamId = cambrel::test::ParamId;
namespace clap = tarvo::clap;

namespace
{
TEST(ClapIdentity, TheFactoryHoldsOnePlugInWithItsIdNameVendorVersionAndFeatures)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    // The factory offers exactly one plug-in.
    EXPECT_EQ(plugin->factoryPluginCount(), 1u);
    const auto& d = plugin->descriptor();
    EXPECT_STREQ(d.id, "example.velquist.cambrel");
    EXPECT_STREQ(d.name, "Cambrel");
    EXPECT_STREQ(d.vendor, "Velquist");
    EXPECT_STREQ(d.version, CAMBREL_VERSION_TEXT);
    EXPECT_STREQ(d.url, "https://velquist.example");
    // Only the major version is checked: the descriptor must declare version 1.
    EXPECT_EQ(d.clapVersion.major, 1u);
    EXPECT_EQ(plugin->features(),
              (std::vector<std::string>{"audio-effect", "utility", "analyzer", "stereo"}));
}

TEST(ClapIdentity, AnotherIdOrAnOldHostGetsNoPlugIn)
{
    // Asking the factory for an id it does not hold gives no plug-in.
    auto loaded = tarvo::claphost::HostedPlugin::load(CAMBREL_CLAP_PATH, "example.velquist.other");
    EXPECT_EQ(loaded.plugin, nullptr);

    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    // A host record of a draft version (0.x) is refused.
    auto draft = *plugin->hostRecord();
    // A copy of the working host record that claims a draft version, so only the version differs.
    draft.clapVersion = {0, 26, 0};
    // Opens the module itself so the factory can be called directly with the altered record.
    auto module = tarvo::claphost::ClapModule::open(CAMBREL_CLAP_PATH);
    ASSERT_TRUE(module.module);
    const auto* factory =
        static_cast<const clap::PluginFactory*>(module.module->entry().getFactory(clap::pluginFactoryId));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->createPlugin(factory, &draft, "example.velquist.cambrel"), nullptr);
    // A factory id the entry does not know gives null.
    EXPECT_EQ(module.module->entry().getFactory("clap.no-such-factory"), nullptr);
}

struct PortCase
{
    clap::Id config;
    // The first input listed is the one expected to carry the main flag.
    std::vector<std::pair<std::string, uint32_t>> inputs; // name, channels; the first is main
};

class ClapPorts : public ::testing::TestWithParam<PortCase>
{
};

TEST_P(ClapPorts, EachConfigurationHasItsInputsAndOneMainStereoOutput)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    const auto configs = plugin->portConfigs();
    // Exactly two configurations; the test indexes them by the id it selects, so index and id must
    // agree.
    ASSERT_EQ(configs.size(), 2u);
    // Selected before the ports are read, so the ports listed are those of this configuration.
    ASSERT_TRUE(plugin->selectPortConfig(GetParam().config));
    const auto& config = configs[GetParam().config];
    EXPECT_EQ(config.inputPortCount, GetParam().inputs.size());
    EXPECT_EQ(config.mainInputChannelCount, GetParam().inputs.front().second);
    EXPECT_EQ(config.mainOutputChannelCount, 2u);

    const auto ins = plugin->ports(true);
    ASSERT_EQ(ins.size(), GetParam().inputs.size());
    for (size_t i = 0; i < ins.size(); ++i)
    {
        EXPECT_EQ(ins[i].name, GetParam().inputs[i].first);
        EXPECT_EQ(ins[i].channelCount, GetParam().inputs[i].second);
        // Only the first input port carries the main flag.
        EXPECT_EQ((ins[i].flags & clap::AudioPortFlags::isMain) != 0, i == 0) << i;
    }
    const auto outs = plugin->ports(false);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].channelCount, 2u);
    EXPECT_STREQ(outs[0].portType, clap::portStereo);
    EXPECT_NE(outs[0].flags & clap::AudioPortFlags::isMain, 0u);
}

// Configuration 0 has two stereo inputs A and B; configuration 1 has one four-channel input.
INSTANTIATE_TEST_SUITE_P(Configurations, ClapPorts,
                         ::testing::Values(PortCase{0, {{"A", 2}, {"B", 2}}}, PortCase{1, {{"A + B", 4}}}));

TEST(ClapIdentity, AConfigurationIsChosenOnlyWhileInactiveAndOnlyAmongThoseOffered)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    // Id 2 is past the two offered and is refused.
    EXPECT_FALSE(plugin->selectPortConfig(2));
    ASSERT_TRUE(plugin->activate(48000.0, 512));
    // Once active, even an offered configuration is refused, and the ports stay at configuration
    // 0's two inputs.
    EXPECT_FALSE(plugin->selectPortConfig(1));
    EXPECT_EQ(plugin->ports(true).size(), 2u);
}

TEST(ClapParameters, IdsAreRegistrationIndicesWithNamesRangesDefaultsAndSteps)
{
    auto plugin = loadClap();
    auto vst2 = loadVst2();
    ASSERT_TRUE(plugin && vst2);
    // Five parameters, whose ids must equal their indices 0 to 4.
    ASSERT_EQ(plugin->paramCount(), 5u);
    const char* names[] = {"A / B", "Level", "Match", "Align", "\xce\x94"};
    for (uint32_t i = 0; i < 5; ++i)
    {
        const auto info = plugin->paramInfo(i);
        ASSERT_TRUE(info) << i;
        EXPECT_EQ(info->id, i);
        EXPECT_STREQ(info->name, names[i]);
        EXPECT_EQ(info->minValue, 0.0);
        EXPECT_EQ(info->maxValue, 1.0);
        // The normalised default the VST 2 plug-in starts at.
        EXPECT_FLOAT_EQ(static_cast<float>(info->defaultValue), vst2->parameter(static_cast<int32_t>(i)))
            << i;
        EXPECT_NE(info->flags & clap::ParamFlags::isAutomatable, 0u) << i;
        // Every parameter except the level is stepped.
        EXPECT_EQ((info->flags & clap::ParamFlags::isStepped) != 0, i != ParamId::level) << i;
    }
    // Id 5 is one past the last parameter: no info and no value.
    EXPECT_FALSE(plugin->paramInfo(5));
    EXPECT_FALSE(plugin->paramValue(5));
}

TEST(ClapParameters, TextsAreTheVst2PluginsInTheParametersUnitsAlongTheSameSkew)
{
    auto plugin = loadClap();
    auto vst2 = loadVst2();
    ASSERT_TRUE(plugin && vst2);
    // Each value is set on the VST 2 plug-in first, so its display text is read at the same
    // normalised position.
    for (const double value : {0.0, 0.1, 0.5, 0.77, 1.0})
    {
        vst2->setParameter(ParamId::level, static_cast<float>(value));
        EXPECT_EQ(plugin->valueToText(ParamId::level, value), vst2->parameterDisplay(ParamId::level))
            << value;
    }
    EXPECT_EQ(plugin->valueToText(ParamId::ab, 1.0), "B");
    EXPECT_EQ(plugin->valueToText(ParamId::match, 0.0), "Off");
    // An unknown id gives no text.
    EXPECT_FALSE(plugin->valueToText(9, 0.0));
}

struct TextCase
{
    clap::Id id;
    const char* text;
    std::optional<double> expected; // nullopt: refused
};

class ClapTextToValue : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ClapTextToValue, ReadsTheParametersOwnTextsAndNumbersInItsUnits)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    const auto value = plugin->textToValue(GetParam().id, GetParam().text);
    // A refused text must give no value, and an accepted one a value.
    ASSERT_EQ(value.has_value(), GetParam().expected.has_value());
    if (value)
    {
        // E.g. "-6 dB" is expected at (94/106)^5 ≈ 0.548, "6" at the top, 1.0, and "-100" at 0.0;
        // the tolerance leaves room for rounding.
        EXPECT_NEAR(*value, *GetParam().expected, 1e-6);
    }
}

// The level's expected values: juce::NormalisableRange(-100, 6, 0, 5) of the
// user value, worked out here by its formula ((v + 100) / 106)^5.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClapTextToValue,
    ::testing::Values(TextCase{ParamId::ab, "B", 1.0}, TextCase{ParamId::ab, "a", 0.0},
                      TextCase{ParamId::ab, "1", 1.0}, TextCase{ParamId::match, "On", 1.0},
                      TextCase{ParamId::delta, "off", 0.0},
                      TextCase{ParamId::level, "-6 dB", std::pow(94.0 / 106.0, 5.0)},
                      TextCase{ParamId::level, "6", 1.0}, TextCase{ParamId::level, "-100", 0.0},
                      TextCase{ParamId::level, "loud", std::nullopt},
                      TextCase{ParamId::level, "", std::nullopt}, TextCase{7, "1", std::nullopt}));

TEST(ClapIdentity, NoLatencyNoTailRenderModesAndAnEmbeddedEditorOnTheSystemsWindows)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    // No latency and no tail, both counted in samples.
    EXPECT_EQ(plugin->latency(), 0u);
    EXPECT_EQ(plugin->tail(), 0u);
    // Switching to offline rendering and back is accepted both ways.
    EXPECT_TRUE(plugin->setOfflineRendering(true));
    EXPECT_TRUE(plugin->setOfflineRendering(false));

    const auto* gui = static_cast<const clap::PluginGui*>(plugin->extension(clap::guiId));
    ASSERT_NE(gui, nullptr);
#ifdef _WIN32
    const char* ours = clap::windowApiWin32;
    const char* other = clap::windowApiX11;
#else
    const char* ours = clap::windowApiX11;
    const char* other = clap::windowApiWin32;
#endif
    EXPECT_TRUE(gui->isApiSupported(plugin->raw(), ours, false));
    // A floating window is refused even on the supported window system.
    EXPECT_FALSE(gui->isApiSupported(plugin->raw(), ours, true));
    EXPECT_FALSE(gui->isApiSupported(plugin->raw(), other, false));
    EXPECT_FALSE(gui->isApiSupported(plugin->raw(), "wayland", false));
    const char* preferred = nullptr;
    bool floating = true;
    // The preferred window system is the platform's own, embedded rather than floating.
    ASSERT_TRUE(gui->getPreferredApi(plugin->raw(), &preferred, &floating));
    EXPECT_STREQ(preferred, ours);
    EXPECT_FALSE(floating);
    // The editor keeps a fixed size.
    EXPECT_FALSE(gui->canResize(plugin->raw()));
    // An extension id the plug-in does not know gives null.
    EXPECT_EQ(plugin->extension("clap.no-such-extension"), nullptr);
}
} // namespace
