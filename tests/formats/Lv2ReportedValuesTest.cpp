// Hosts keep their own copy of an LV2 plug-in's parameters and learn its
// values only from what it reports on its notification port. After
// instantiation, a restored state and a program change the plug-in reports
// every value with its next block, unasked; otherwise hosts show defaults
// while it plays something else.

#include "CambrelLv2.h"

#include <cstring>
#include <juce_core/juce_core.h>

namespace
{
using cambrel::test::loadCambrelLv2;
using cambrel::test::runOneBlock;
using tarvo::lv2host::Lv2Plugin;
using tarvo::lv2host::StateProperty;

float reported(const Lv2Plugin& plugin, const char* id)
{
    const auto value = plugin.reportedValue(plugin.findParameter(id));
    EXPECT_TRUE(value.has_value()) << id << " was not reported";
    return value.value_or(-1000.0f);
}

juce::File programsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("com.velquist/Cambrel/programs");
}

class Lv2ReportedValues : public ::testing::Test
{
protected:
    void SetUp() override { (void)programsFolder().deleteRecursively(); }
    void TearDown() override { (void)programsFolder().deleteRecursively(); }
};

TEST_F(Lv2ReportedValues, EveryParameterIsReportedOnceInstantiated)
{
    auto plugin = loadCambrelLv2();
    ASSERT_NE(plugin, nullptr);
    runOneBlock(*plugin);
    for (const auto& parameter : plugin->parameters())
    {
        const auto value = plugin->reportedValue(plugin->findParameter(parameter.id));
        ASSERT_TRUE(value.has_value()) << parameter.id;
        EXPECT_EQ(*value, parameter.defaultValue) << parameter.id;
    }
}

TEST_F(Lv2ReportedValues, ARestoredStateIsReported)
{
    auto saved = loadCambrelLv2();
    ASSERT_NE(saved, nullptr);
    saved->setParameter(saved->findParameter("ab"), 1.0f);
    saved->setParameter(saved->findParameter("level"), -6.0f);
    saved->setParameter(saved->findParameter("match"), 1.0f);
    runOneBlock(*saved);
    const auto state = saved->saveState();

    auto plugin = loadCambrelLv2();
    ASSERT_NE(plugin, nullptr);
    runOneBlock(*plugin);
    EXPECT_EQ(reported(*plugin, "ab"), 0.0f);
    ASSERT_TRUE(plugin->restoreState(state));
    runOneBlock(*plugin);
    EXPECT_EQ(reported(*plugin, "ab"), 1.0f);
    EXPECT_FLOAT_EQ(reported(*plugin, "level"), -6.0f);
    EXPECT_EQ(reported(*plugin, "match"), 1.0f);
    EXPECT_EQ(reported(*plugin, "align"), 0.0f);
}

TEST_F(Lv2ReportedValues, AProgramChangeIsReported)
{
    // A program of the user's, after the built-in "Default".
    ASSERT_TRUE(programsFolder().createDirectory());
    ASSERT_TRUE(
        programsFolder()
            .getChildFile("Loud B.xml")
            .replaceWithText(
                R"(<state name="Loud B" valueTree=""><param uid="ab" val="1"/><param uid="level" val="-6"/></state>)"));

    auto plugin = loadCambrelLv2();
    ASSERT_NE(plugin, nullptr);
    runOneBlock(*plugin);
    EXPECT_EQ(reported(*plugin, "ab"), 0.0f);

    // An LV2 preset that selects a program carries its index.
    const int32_t index = 1;
    std::vector<char> value(sizeof(index));
    std::memcpy(value.data(), &index, sizeof(index));
    ASSERT_TRUE(plugin->restoreState({StateProperty{std::string(CAMBREL_LV2_URI) + ":Program",
                                                    "http://lv2plug.in/ns/ext/atom#Int", value, 0}}));
    runOneBlock(*plugin);
    EXPECT_EQ(reported(*plugin, "ab"), 1.0f);
    EXPECT_FLOAT_EQ(reported(*plugin, "level"), -6.0f);
}
} // namespace
