/*
 * Tests how a plain parameter's values behave. It covers the mapping between the host's 0 to 1
 * value and the user range, snapping to the interval, clamping, NaN and infinity, skew, the
 * processing value, text in both directions and short names. Each test builds its own
 * TestProcessor and adds parameters with addPlain or addExternalParameter. Tests that use
 * listeners pump the message loop, because listener calls arrive later.
 */
#include "TestProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <limits>

using tarvo::Parameter;
using tarvo::test::CountingListener;
using tarvo::test::HostNotifications;
using tarvo::test::TestProcessor;

namespace
{
struct StepsCase
{
    float start, end, interval;
    int expectedSteps;
};

class ParameterSteps : public ::testing::TestWithParam<StepsCase>
{
};

TEST_P(ParameterSteps, ReportsRoundedNumberOfIntervals)
{
    TestProcessor processor;
    const auto c = GetParam();
    auto* p = processor.addPlain("p", c.start, c.end, c.interval);
    EXPECT_EQ(p->getNumSteps(), c.expectedSteps);
}

// Steps are the span divided by the interval, rounded. For example, 1 / 0.3 = 3.33 gives 3, while
// a zero interval gives 0 for a continuous range.
INSTANTIATE_TEST_SUITE_P(Ranges, ParameterSteps,
                         ::testing::Values(StepsCase{0, 1, 1, 1},    // a switch is one step, not two
                                           StepsCase{0, 4, 1, 4},    //
                                           StepsCase{-100, 6, 0, 0}, // continuous
                                           StepsCase{0, 1, 0.3f, 3}));

TEST(ParameterValues, HostValueSnapsToTheIntervalGrid)
{
    TestProcessor processor;
    auto* ab = processor.addPlain("ab", 0, 1, 1);
    // With interval 1 on 0 to 1, 0.7 snaps to the nearer grid point 1 and 0.2 to 0.
    ab->setValue(0.7f);
    EXPECT_EQ(ab->getUserValue(), 1.0f);
    ab->setValue(0.2f);
    EXPECT_EQ(ab->getUserValue(), 0.0f);
}

TEST(ParameterValues, HostValueOutsideZeroToOneIsClamped)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", -10, 10);
    // Normalised 7 and -3 clamp to 1 and 0, which are the range ends 10 and -10.
    p->setValue(7.0f);
    EXPECT_EQ(p->getUserValue(), 10.0f);
    p->setValue(-3.0f);
    EXPECT_EQ(p->getUserValue(), -10.0f);
}

TEST(ParameterValues, NotANumberIsNoChangeInEverySetter)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", -100, 6, 0, -6.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Each NaN is dropped before it reaches the stored value, so the default of -6 stays.
    p->setValue(nan);
    p->setUserValue(nan);
    p->setUserValueNotifyingHost(nan);
    EXPECT_EQ(p->getUserValue(), -6.0f);
    p->setUserValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(p->getUserValue(), 6.0f); // infinity clamps like any large value
}

TEST(ParameterValues, UserValueIsSnappedThenClamped)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", 0, 4, 1);
    // 2.4 snaps to 2 on the whole-number grid. 9 is on the grid but past the end, so it clamps to
    // 4.
    p->setUserValue(2.4f);
    EXPECT_EQ(p->getUserValue(), 2.0f);
    p->setUserValue(9.0f);
    EXPECT_EQ(p->getUserValue(), 4.0f);
}

TEST(ParameterValues, DefaultOutsideTheRangeReadsAsTheNearerEnd)
{
    TestProcessor processor;
    // The default of 5 is kept as given, but the value in use, including the one processing reads,
    // is clamped to 1.
    auto* p = processor.addPlain("p", 0, 1, 0, 5.0f);
    EXPECT_EQ(p->getUserDefaultValue(), 5.0f);
    EXPECT_EQ(p->getUserValue(), 1.0f);
    EXPECT_EQ(p->getProcValue(1), 1.0f);
}

TEST(ParameterValues, SkewedLevelRangeMatchesTheHostScale)
{
    TestProcessor processor;
    auto* level = processor.addPlain("level", -100, 6, 0, 0, "dB", {}, 5.0f);
    // With skew 5 the normalised value is ((v + 100) / 106)^5. At 0 dB that is (100/106)^5, about
    // 0.747, and at -6 dB it is (94/106)^5.
    EXPECT_NEAR(level->getValue(), std::pow(100.0 / 106.0, 5.0), 1e-5);
    level->setUserValue(-6.0f);
    EXPECT_NEAR(level->getValue(), std::pow(94.0 / 106.0, 5.0), 1e-5);
}

TEST(ParameterValues, IntegerValueTruncatesTowardZero)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", -1, 1);
    // Truncation, not flooring: -0.5 gives 0, while exactly -1 stays -1.
    p->setUserValue(0.5f);
    EXPECT_EQ(p->getUserValueInt(), 0);
    p->setUserValue(-0.5f);
    EXPECT_EQ(p->getUserValueInt(), 0);
    p->setUserValue(-1.0f);
    EXPECT_EQ(p->getUserValueInt(), -1);
}

TEST(ParameterValues, ConversionFunctionShapesTheProcessingValueOnly)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", 0, 10, 0, 4.0f);
    // The function shapes only the processing value: 4 squared gives 16 while the user value stays
    // 4.
    p->conversionFunction = [](float v) { return v * v; };
    EXPECT_EQ(p->getProcValue(64), 16.0f);
    EXPECT_EQ(p->getUserValue(), 4.0f);
}

TEST(ParameterValues, SwitchRangeIsOnOff)
{
    TestProcessor processor;
    auto* ab = processor.addPlain("ab", 0, 1, 1);
    auto* level = processor.addPlain("level", -100, 6);
    // A 0 to 1 range with interval 1 counts as on/off, but a continuous range does not.
    EXPECT_TRUE(ab->isOnOff());
    EXPECT_FALSE(level->isOnOff());
    EXPECT_FALSE(ab->isOn());
    ab->setUserValue(1.0f);
    EXPECT_TRUE(ab->isOn());
}

//==============================================================================
// A change below 0.00001 user units is no change, whichever setter makes it.
class TinyChange : public ::testing::TestWithParam<int>
{
protected:
    // Case 0 normalises the value and goes through the host setter, case 1 through the plain user
    // setter, and any other case through the notifying setter.
    void setWith(Parameter& p, float userValue)
    {
        switch (GetParam())
        {
        case 0:
            p.setValue(p.getUserRange().convertTo0to1(userValue));
            break;
        case 1:
            p.setUserValue(userValue);
            break;
        default:
            p.setUserValueNotifyingHost(userValue);
            break;
        }
    }
};

TEST_P(TinyChange, IsIgnoredAndBiggerChangeIsStoredAndTold)
{
    TestProcessor processor;
    // A 0 to 1000 range with 500 already held, so the first call below asks for a change smaller
    // than the threshold.
    auto* p = processor.addPlain("p", 0, 1000, 0, 500.0f);
    HostNotifications host;
    processor.addListener(&host);
    CountingListener listener;
    p->addListener(&listener);

    setWith(*p, 500.000005f);
    // The 30 ms of pumping gives any stray listener call time to arrive before the checks.
    tarvo::test::pumpMessagesFor(30);
    EXPECT_EQ(p->getUserValue(), 500.0f);
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(host.changes.isEmpty());

    setWith(*p, 250.0f);
    EXPECT_TRUE(tarvo::test::pumpMessagesUntil([&] { return listener.calls == 1; }));
    // Compared with a tolerance because case 0 goes to 0 to 1 and back.
    EXPECT_NEAR(p->getUserValue(), 250.0f, 1e-3f);
    EXPECT_EQ(host.changes.size(), GetParam() == 2 ? 1 : 0); // only the notifying setter tells the host

    // The listener and host notifier are locals destroyed before the processor, so both are
    // removed first.
    p->removeListener(&listener);
    processor.removeListener(&host);
}

INSTANTIATE_TEST_SUITE_P(AllSetters, TinyChange, ::testing::Values(0, 1, 2));

//==============================================================================
TEST(ParameterText, HostTextHasOneDecimalAndTheLabelWhateverTheTextFunction)
{
    // The text function shapes only the user-facing text. The host text is the number with one
    // decimal, a space, then the label, which is empty here.
    TestProcessor processor;
    auto* ab = processor.addPlain("ab", 0, 1, 1, 0, {},
                                  [](const Parameter&, float v) { return juce::String(v > 0 ? "B" : "A"); });
    auto* level = processor.addPlain("level", -100, 6, 0, 0, "dB", {}, 5.0f);

    // Host text ignores the text function, whatever the length argument passed.
    EXPECT_EQ(ab->getText(1.0f, 2), "1.0 ");
    EXPECT_EQ(ab->getText(0.0f, 1024), "0.0 ");
    ab->setUserValue(1.0f);
    EXPECT_EQ(ab->getUserValueText(), "B");
    EXPECT_EQ(ab->userValueToText(0.0f), "A");

    level->setUserValue(-6.0f);
    EXPECT_EQ(level->getUserValueText(), "-6.0 dB");
    EXPECT_EQ(level->userValueToText(-12.5f), "-12.5 dB");
}

TEST(ParameterText, ValueForTextReadsOnlyALeadingNumber)
{
    TestProcessor processor;
    auto* ab = processor.addPlain("ab", 0, 1, 1);
    auto* level = processor.addPlain("level", -100, 6, 0, 0, "dB", {}, 5.0f);

    // B has no leading number, so it reads as 0.
    EXPECT_EQ(ab->getValueForText("B"), 0.0f);
    EXPECT_EQ(ab->getValueForText("1.0 "), 1.0f);
    // Text without a number reads as 0 dB on the level's scale.
    EXPECT_NEAR(level->getValueForText("loud"), level->getUserRange().convertTo0to1(0.0f), 1e-6);
    // A leading -12.5 is read and mapped through the skewed range back to -12.5 within 0.001.
    EXPECT_NEAR(level->getUserRange().convertFrom0to1(level->getValueForText("-12.5 dB")), -12.5f, 1e-3);
}

TEST(ParameterText, HostTextRoundTrips)
{
    TestProcessor processor;
    auto* level = processor.addPlain("level", -100, 6, 0, 0, "dB", {}, 5.0f);
    // Each value goes out to host text and back in. The 0.05 tolerance covers the text's
    // one-decimal rounding.
    for (const float user : {-100.0f, -60.0f, -6.0f, 0.0f, 3.5f, 6.0f})
    {
        const auto normalised = level->getUserRange().convertTo0to1(user);
        const auto back =
            level->getUserRange().convertFrom0to1(level->getValueForText(level->getText(normalised, 64)));
        EXPECT_NEAR(back, user, 0.05f) << user;
    }
}

TEST(ParameterText, EmptyShortNameFallsBackToTheName)
{
    TestProcessor processor;
    // An empty short name falls back to the full name, and getName(4) cuts that name to four
    // characters.
    auto* p = processor.addExternalParameter("x", "Long Name", {}, {}, {0.0f, 1.0f}, 0.0f, {});
    auto* q = processor.addExternalParameter("y", "Other", "Oth", {}, {0.0f, 1.0f}, 0.0f, {});
    EXPECT_EQ(p->getShortName(), "Long Name");
    EXPECT_EQ(q->getShortName(), "Oth");
    EXPECT_EQ(p->getName(4), "Long");
}
} // namespace
