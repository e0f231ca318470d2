// What LV2 hosts learn about the bundle before they run it: lilv's own tools
// and our lilv host read the manifests that the plug-in wrote of itself.

#include "CambrelLv2.h"
#include "support/ChildProgram.h"

#include <juce_core/juce_core.h>

namespace
{
using cambrel::test::loadCambrelLv2;
using tarvo::test::runProgram;

// Prefixes a command with env, so only the child program sees LV2_PATH pointing at the built
// bundle folder; for example {LV2INFO_PATH, URI} becomes env, LV2_PATH=<folder>, LV2INFO_PATH,
// URI. This process's own environment is left as it is.
juce::StringArray withLv2Path(std::initializer_list<juce::String> command)
{
    juce::StringArray full{"env", juce::String("LV2_PATH=") + CAMBREL_LV2_FOLDER};
    for (const auto& part : command)
        full.add(part);
    return full;
}

/** lv2info's port sections ("Port N:" up to the next blank line). */
juce::StringArray portSections(const juce::String& info)
{
    juce::StringArray sections;
    // Each search restarts one character past the last match, so every tab followed by "Port "
    // starts exactly one section.
    for (auto start = info.indexOf("\tPort "); start >= 0; start = info.indexOf(start + 1, "\tPort "))
    {
        // A section ends at the first blank line after its start; with no blank line left, it runs
        // to the end of the text.
        const auto end = info.indexOf(start, "\n\n");
        sections.add(info.substring(start, end < 0 ? info.length() : end));
    }
    return sections;
}

TEST(Lv2Description, Lv2lsListsThePluginsUri)
{
    // An empty path means there is no lv2ls to run, so the test is skipped rather than failed.
    if (juce::String(LV2LS_PATH).isEmpty())
        GTEST_SKIP() << "lv2ls is not installed (package lilv-utils)";
    const auto run = runProgram(withLv2Path({LV2LS_PATH}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // lv2ls prints one URI per line, so the URI must be a whole line and not just part of one.
    EXPECT_TRUE(juce::StringArray::fromLines(run.output).contains(CAMBREL_LV2_URI)) << run.output;
}

TEST(Lv2Description, Lv2infoShowsFourInputsTwoOfThemSideChainAndTwoOutputs)
{
    if (juce::String(LV2INFO_PATH).isEmpty())
        GTEST_SKIP() << "lv2info is not installed (package lilv-utils)";
    const auto run = runProgram(withLv2Path({LV2INFO_PATH, CAMBREL_LV2_URI}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The match is exact, including the padding spaces that line up lv2info's values.
    EXPECT_TRUE(run.output.contains("Name:              Cambrel")) << run.output;

    int inputs = 0, sideChainInputs = 0, outputs = 0;
    // Control and event ports fail the AudioPort check and are skipped. Only audio ports are
    // counted, by direction.
    for (const auto& port : portSections(run.output))
    {
        if (!port.contains("lv2core#AudioPort"))
            continue;
        if (port.contains("lv2core#InputPort"))
        {
            ++inputs;
            // A side-chain input must also name input_group_2, so both side-chain channels sit in
            // one group apart from the main pair.
            if (port.contains("lv2core#isSideChain"))
            {
                ++sideChainInputs;
                EXPECT_TRUE(port.contains("input_group_2")) << port;
            }
        }
        else if (port.contains("lv2core#OutputPort"))
        {
            ++outputs;
        }
    }
    EXPECT_EQ(inputs, 4);
    EXPECT_EQ(sideChainInputs, 2);
    EXPECT_EQ(outputs, 2);
}

TEST(Lv2Description, AIsTheMainStereoInputAndBAStereoSideChain)
{
    auto plugin = loadCambrelLv2();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), "Cambrel");

    const auto& inputs = plugin->audioInputs();
    ASSERT_EQ(inputs.size(), 4u);
    // The entries are in port order: the first two inputs are the main pair in group A, and the
    // last two are the side chain in group B.
    const struct
    {
        const char* group;
        bool sideChain;
    } expected[] = {{"A", false}, {"A", false}, {"B", true}, {"B", true}};
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ(inputs[i].groupName, expected[i].group) << "input " << i;
        EXPECT_EQ(inputs[i].sideChain, expected[i].sideChain) << "input " << i;
    }
    ASSERT_EQ(plugin->audioOutputs().size(), 2u);
    // Both outputs share one group, and the first is not a side chain.
    EXPECT_EQ(plugin->audioOutputs()[0].group, plugin->audioOutputs()[1].group);
    EXPECT_FALSE(plugin->audioOutputs()[0].sideChain);
}

TEST(Lv2Description, ParametersHaveTheirIdsNamesRangesUnitsAndDefaults)
{
    auto plugin = loadCambrelLv2();
    ASSERT_NE(plugin, nullptr);

    // As the plug-in defines them: "ab" 0..1 from A, "level" -100..+6 dB from 0 dB, the switches 0..1 from
    // off.
    const struct
    {
        const char* id;
        const char* label;
        float minimum, maximum, defaultValue;
        const char* unit;
    } expected[] = {{"ab", "A / B", 0.0f, 1.0f, 0.0f, ""},
                    {"level", "Level", -100.0f, 6.0f, 0.0f, "db"},
                    {"match", "Match", 0.0f, 1.0f, 0.0f, ""},
                    {"align", "Align", 0.0f, 1.0f, 0.0f, ""},
                    {"delta", "\xce\x94", 0.0f, 1.0f, 0.0f, ""}};

    // The count is checked first, so an extra parameter fails the test even though every lookup
    // below succeeds.
    ASSERT_EQ(plugin->parameters().size(), std::size(expected));
    for (const auto& e : expected)
    {
        // findParameter gives a negative index when no id matches. The assertion stops before that
        // index is used to read the vector.
        const auto index = plugin->findParameter(e.id);
        ASSERT_GE(index, 0) << e.id;
        const auto& parameter = plugin->parameters()[static_cast<size_t>(index)];
        // Each parameter URI is the plug-in URI, a colon, then the id, for example "<plug-in
        // URI>:level".
        EXPECT_EQ(parameter.uri, std::string(CAMBREL_LV2_URI) + ":" + e.id);
        EXPECT_EQ(parameter.label, e.label);
        EXPECT_EQ(parameter.minimum, e.minimum) << e.id;
        EXPECT_EQ(parameter.maximum, e.maximum) << e.id;
        EXPECT_EQ(parameter.defaultValue, e.defaultValue) << e.id;
        EXPECT_EQ(parameter.unit, e.unit) << e.id;
    }
}

// Two-state parameters name their states, which hosts offer instead of a
// range; the others have no named values.
TEST(Lv2Description, TwoStateParametersNameTheirStates)
{
    auto plugin = loadCambrelLv2();
    ASSERT_NE(plugin, nullptr);
    const struct
    {
        const char* id;
        const char* off;
        const char* on;
    } switches[] = {{"ab", "A", "B"}, {"match", "Off", "On"}, {"align", "Off", "On"}, {"delta", "Off", "On"}};
    for (const auto& s : switches)
    {
        const auto& points =
            plugin->parameters()[static_cast<size_t>(plugin->findParameter(s.id))].scalePoints;
        // Exactly two points, with off at 0 first and on at 1 second.
        ASSERT_EQ(points.size(), 2u) << s.id;
        EXPECT_EQ(points[0].value, 0.0f) << s.id;
        EXPECT_EQ(points[0].label, s.off) << s.id;
        EXPECT_EQ(points[1].value, 1.0f) << s.id;
        EXPECT_EQ(points[1].label, s.on) << s.id;
    }
    // level is a continuous range, so it offers no named values.
    EXPECT_TRUE(
        plugin->parameters()[static_cast<size_t>(plugin->findParameter("level"))].scalePoints.empty());
}
} // namespace
