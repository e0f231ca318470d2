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

TEST(Vst3Description, DisplayTextsAreTheVst2PluginsForTheSameValues)
{
    auto vst3 = loadCambrelVst3();
    ASSERT_NE(vst3, nullptr);
    auto vst2 = tarvo::vst2host::HostedEffect::load(CAMBREL_PLUGIN_PATH);
    ASSERT_NE(vst2.effect, nullptr) << vst2.error;

    const struct
    {
        int vst2Index;
        const char* title;
    } parameters[] = {{0, "A / B"}, {1, "Level"}};
    for (const auto& parameter : parameters)
    {
        const auto index = vst3->findParameter(parameter.title);
        ASSERT_GE(index, 0) << parameter.title;
        for (const double value : {0.0, 0.3, 0.5479, 0.7, normalisedLevel(0.0), 1.0})
        {
            ASSERT_TRUE(vst2.effect->setParameter(parameter.vst2Index, static_cast<float>(value)));
            EXPECT_EQ(vst3->displayText(index, static_cast<float>(value)),
                      vst2.effect->parameterDisplay(parameter.vst2Index))
                << parameter.title << " at " << value;
        }
    }
}
} // namespace
