#include "ParameterLookup.h"

#include "LoadFixture.h"

#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
using test::loadFixture;

TEST(ParameterLookup, FindsByNameLooseNameOrIndex)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    const std::pair<const char*, int32_t> cases[] = {
        {"A / B", 0}, {"ab", 0},  {"AB", 0},   {"Level", 1}, {"level", 1}, {"#1", 1},
        {"#2", -1},   {"#x", -1}, {"#-1", -1}, {"gain", -1}, {"", -1},     {" / ", -1},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(findParameter(*effect, name), expected) << "'" << name << "'";
}

/** Both fixtures: one that reads text itself, one that the host must search. */
class ParameterLookupSets : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ParameterLookupSets, NumbersAndTextsAsThePlugInShowsThem)
{
    auto effect = loadFixture(GetParam());
    ASSERT_NE(effect, nullptr);

    EXPECT_EQ(setParameterFromUserText(*effect, 1, "-6"), "");
    EXPECT_EQ(effect->parameterDisplay(1), "-6.0");
    EXPECT_NEAR(effect->parameter(1), 94.0f / 106.0f, 0.0005f);

    EXPECT_EQ(setParameterFromUserText(*effect, 1, "6"), "");
    EXPECT_EQ(effect->parameterDisplay(1), "6.0");
    EXPECT_EQ(setParameterFromUserText(*effect, 1, "-100"), "");
    EXPECT_EQ(effect->parameterDisplay(1), "-100.0");

    EXPECT_EQ(setParameterFromUserText(*effect, 0, "B"), "");
    EXPECT_EQ(effect->parameterDisplay(0), "B");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ParameterLookupSets, ::testing::Values(FIXTURE_AB, FIXTURE_AB_NO_TEXT));

TEST_P(ParameterLookupSets, ValuesThePlugInCannotShowAreRefusedAndChangeNothing)
{
    // The fixture with text input takes any text (no number reads as 0 dB,
    // numbers are clamped); the display tells that it did not get the value.
    auto effect = loadFixture(GetParam());
    ASSERT_NE(effect, nullptr);
    effect->setParameter(1, 0.5f);
    for (const char* text : {"7", "-101", "-200", "loud", "C"})
    {
        EXPECT_NE(setParameterFromUserText(*effect, 1, text), "") << text;
        EXPECT_FLOAT_EQ(effect->parameter(1), 0.5f) << text;
    }
    EXPECT_NE(setParameterFromUserText(*effect, 5, "1"), "");
}

} // namespace
} // namespace tarvo::vst2host
