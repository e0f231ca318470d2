/*
 * Tests how the processor registers parameters, answers lookups by uid and replies to fixed host
 * queries. Every added parameter goes into a uid map and the plugin list, but only external ones
 * are in the host's getParameters. Lookups of an unknown uid give null, zero or false. The
 * settings test works on a real file under the user's application-data folder and deletes that
 * folder before and after.
 */
#include "TestProcessor.h"

#include <gtest/gtest.h>

using tarvo::SmoothingType;
using tarvo::test::TestProcessor;

namespace
{
TEST(ProcessorRegistry, LookupsOfAnUnknownUidGiveNothing)
{
    TestProcessor processor;
    // An unknown uid gives null, and the value readers fall back to 0 and false instead of
    // failing.
    EXPECT_EQ(processor.getParameter(juce::String("missing")), nullptr);
    EXPECT_EQ(processor.parameterValue("missing"), 0.0f);
    EXPECT_EQ(processor.parameterIntValue("missing"), 0);
    EXPECT_FALSE(processor.parameterBoolValue("missing"));
}

struct BoolIntCase
{
    float value;
    bool asBool;
    int asInt;
};

class ProcessorReadsValue : public ::testing::TestWithParam<BoolIntCase>
{
};

TEST_P(ProcessorReadsValue, AsBoolAndInt)
{
    TestProcessor processor;
    processor.addPlain("v", -2, 2);
    processor.getParameter(juce::String("v"))->setUserValue(GetParam().value);
    EXPECT_EQ(processor.parameterBoolValue("v"), GetParam().asBool);
    EXPECT_EQ(processor.parameterIntValue("v"), GetParam().asInt);
    EXPECT_EQ(processor.parameterValue("v"), GetParam().value);
}

// Bool means above 0, and int truncates toward zero. So 0.5 gives true and 0, -0.5 gives false and
// 0, and 1.5 gives true and 1.
INSTANTIATE_TEST_SUITE_P(Values, ProcessorReadsValue,
                         ::testing::Values(BoolIntCase{0.5f, true, 0}, BoolIntCase{-0.5f, false, 0},
                                           BoolIntCase{1.5f, true, 1}, BoolIntCase{0.0f, false, 0}));

TEST(ProcessorRegistry, ExternalParametersAreTheHostsInRegistrationOrder)
{
    TestProcessor processor;
    auto* a = processor.addPlain("a", 0, 1);
    auto* b = processor.addPlain("b", 0, 1);
    // The host's list follows the order of the addPlain calls.
    ASSERT_EQ(processor.getParameters().size(), 2);
    EXPECT_EQ(processor.getParameters()[0], a);
    EXPECT_EQ(processor.getParameters()[1], b);
    EXPECT_EQ(processor.getPluginParameters().size(), 2);
}

TEST(ProcessorRegistry, InternalParameterIsListedAndFoundButHiddenFromTheHost)
{
    TestProcessor processor;
    processor.addPlain("visible", 0, 1);
    // An internal parameter stays out of getParameters but is in the plugin list and the map, and
    // reads its default of 3.
    auto* hidden = processor.addInternalParameter("hidden", "Hidden", {}, {}, {0.0f, 10.0f}, 3.0f, {});
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(processor.getParameters().size(), 1);
    EXPECT_TRUE(processor.getPluginParameters().contains(hidden));
    EXPECT_EQ(processor.getParameter(juce::String("hidden")), hidden);
    EXPECT_EQ(processor.parameterValue("hidden"), 3.0f);
}

TEST(ProcessorRegistry, ZeroSmoothingTimeGivesAPlainParameterWhateverTheType)
{
    TestProcessor processor;
    // With time 0, types 0, 1 and 2 and an unrecognised 99 all give a parameter that does not
    // smooth.
    for (const int type : {0, 1, 2, 99})
    {
        auto* p = processor.addExternalParameter("p" + juce::String(type), "P", {}, {}, {0.0f, 1.0f}, 0.0f,
                                                 SmoothingType{0.0f, type});
        ASSERT_NE(p, nullptr) << type;
        EXPECT_FALSE(p->isSmoothing());
    }
    // With no smoothing parameter, the processor as a whole reports none either.
    EXPECT_FALSE(processor.isSmoothing());
}

TEST(ProcessorRegistry, DuplicateUidReplacesTheMapEntryOnly)
{
    TestProcessor processor;
    auto* first = processor.addPlain("same", 0, 1);
    // The second add overwrites the map entry, but both objects stay in the plugin list, so the
    // first is still owned.
    auto* second = processor.addPlain("same", 0, 1);
    EXPECT_EQ(processor.getParameter(juce::String("same")), second);
    EXPECT_EQ(processor.getPluginParameters().size(), 2);
    EXPECT_TRUE(processor.getPluginParameters().contains(first));
}

TEST(ProcessorHostAnswers, NameTailAndMidi)
{
    TestProcessor processor;
    // Fixed host answers: no tail, no MIDI in or out, and at least one program.
    EXPECT_EQ(processor.getName(), "Cambrel");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_GE(processor.getNumPrograms(), 1);
}

TEST(ProcessorSettings, SettingsFileLivesInTheMakersFolderWhichIsCreated)
{
    TestProcessor processor;
    const auto folder =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Velquist");
    // Starts with no folder so the test can see getSettings create it.
    folder.deleteRecursively();
    ASSERT_FALSE(folder.exists());

    {
        // Scoped so this handle is released before a new one is asked for.
        auto settings = processor.getSettings();
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(folder.isDirectory());
        EXPECT_EQ(settings->getFile(), folder.getChildFile("plugin_settings.xml"));
        settings->setValue("newsUrl", "http://127.0.0.1/news");
    }
    // A new handle reads what the last one saved when it went away.
    EXPECT_EQ(processor.getSettings()->getValue("newsUrl"), "http://127.0.0.1/news");
    // Removed again so no settings file outlives the test.
    folder.deleteRecursively();
}
} // namespace
