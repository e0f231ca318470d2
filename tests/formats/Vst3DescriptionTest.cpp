// The VST3 plug-in as our VST3 host sees it: A on the main stereo bus and B
// on a side-chain, the VST 2 plug-in's parameters with their titles, units
// and defaults, and the same display texts as the VST 2 plug-in shows
// for the same normalised values.

#include "CambrelVst3.h"
#include "HostedEffect.h"

namespace
{
using cambrel::test::loadCambrelVst3;
using cambrel::test::normalisedLevel;

TEST(Vst3Description, TwoStereoInputBusesAndTheParametersWithTitlesUnitsAndDefaults)
{
    auto plugin = loadCambrelVst3();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), "Cambrel");
    EXPECT_EQ(plugin->numInputBuses(), 2);

    const struct
    {
        const char* title;
        const char* units;
        double defaultNormalised;
    } expected[] = {{"A / B", "", 0.0}, {"Level", "dB", normalisedLevel(0.0)}};
    for (const auto& e : expected)
    {
        const auto index = plugin->findParameter(e.title);
        ASSERT_GE(index, 0) << e.title;
        const auto& parameter = plugin->parameters()[static_cast<size_t>(index)];
        EXPECT_EQ(parameter.units, e.units) << e.title;
        EXPECT_NEAR(parameter.defaultNormalised, e.defaultNormalised, 1.0e-6) << e.title;
    }
}

TEST(Vst3Description, ContinuousParametersShowTheVst2PluginsTextsForTheSameValues)
{
    auto vst3 = loadCambrelVst3();
    ASSERT_NE(vst3, nullptr);
    auto vst2 = tarvo::vst2host::HostedEffect::load(CAMBREL_PLUGIN_PATH);
    ASSERT_NE(vst2.effect, nullptr) << vst2.error;

    const auto index = vst3->findParameter("Level");
    ASSERT_GE(index, 0);
    EXPECT_EQ(vst3->parameters()[static_cast<size_t>(index)].stepCount, 0);
    for (const double value : {0.0, 0.3, 0.5479, 0.7, normalisedLevel(0.0), 1.0})
    {
        ASSERT_TRUE(vst2.effect->setParameter(1, static_cast<float>(value)));
        EXPECT_EQ(vst3->displayText(index, static_cast<float>(value)), vst2.effect->parameterDisplay(1))
            << "at " << value;
    }
}

// Hosts draw a parameter with one step as a switch and show its texts; a
// value between the two states snaps as it does for VST 2 hosts (0.7 is B).
TEST(Vst3Description, TwoStateParametersAreSwitchesWithTheirStatesTexts)
{
    auto vst3 = loadCambrelVst3();
    ASSERT_NE(vst3, nullptr);

    const struct
    {
        const char* title;
        const char* off;
        const char* on;
    } switches[] = {
        {"A / B", "A", "B"}, {"Match", "Off", "On"}, {"Align", "Off", "On"}, {"\xce\x94", "Off", "On"}};
    for (const auto& s : switches)
    {
        const auto index = vst3->findParameter(s.title);
        ASSERT_GE(index, 0) << s.title;
        EXPECT_EQ(vst3->parameters()[static_cast<size_t>(index)].stepCount, 1) << s.title;
        EXPECT_EQ(vst3->displayText(index, 0.0), s.off) << s.title;
        EXPECT_EQ(vst3->displayText(index, 0.3), s.off) << s.title;
        EXPECT_EQ(vst3->displayText(index, 0.7), s.on) << s.title;
        EXPECT_EQ(vst3->displayText(index, 1.0), s.on) << s.title;
        EXPECT_EQ(vst3->valueForText(index, s.on), 1.0) << s.title;
        EXPECT_EQ(vst3->valueForText(index, s.off), 0.0) << s.title;
    }
    // Numbers still read as before.
    EXPECT_EQ(vst3->valueForText(vst3->findParameter("A / B"), "1"), 1.0);
}
} // namespace
