// The trim that matches B to A: which loudness it follows, when it holds,
// its bounds, and where it starts.

#include "dsp/LoudnessMatch.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using tarvo::dsp::LoudnessMatch;
using tarvo::dsp::SourceLoudness;

namespace
{
// The sentinel for no reading; the cases use it as silence or as nothing measured yet.
constexpr float none = SourceLoudness::none;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Sets only the fields that decide the trim here; every other field keeps its default.
SourceLoudness source(float momentary, float shortTerm, float integrated, bool gated)
{
    SourceLoudness s;
    s.momentary = momentary;
    s.shortTerm = shortTerm;
    s.integrated = integrated;
    s.hasGatedBlock = gated;
    return s;
}

// One update after a trim of 3 dB is already in force; expectedTrim is the trim read right after
// it.
struct Case
{
    const char* what;
    SourceLoudness a;
    SourceLoudness b;
    float expectedTrim;
};

TEST(LoudnessMatch, FollowsShortTermUntilBothAreGatedThenIntegratedAndHoldsOnSilence)
{
    // The trim is A minus B: short-term -21 against -27 gives 6, integrated -22 against -30 gives
    // 8, and -10 against -60 gives 50, clamped to 24. Each held case expects the earlier 3 dB.
    const Case cases[] = {
        {"short-term while neither is gated", source(-20, -21, none, false), source(-25, -27, none, false),
         6.0f},
        {"short-term while only A is gated", source(-20, -21, -22, true), source(-25, -27, none, false),
         6.0f},
        {"integrated once both are gated", source(-20, -21, -22, true), source(-25, -27, -30, true), 8.0f},
        {"B louder gives a cut", source(-30, -30, -30, true), source(-18, -18, -18, true), -12.0f},
        {"clamped at +24", source(-10, -10, -10, true), source(-60, -60, -60, true), 24.0f},
        {"clamped at -24", source(-65, -65, -65, true), source(-5, -5, -5, true), -24.0f},
        {"held while A is silent", source(none, -21, -22, true), source(-25, -27, -30, true), 3.0f},
        {"held while B is below the absolute gate", source(-20, -21, -22, true), source(-71, -40, -30, true),
         3.0f},
        {"held while nothing is measured yet", source(-20, none, none, false), source(-25, none, none, false),
         3.0f},
        {"held on non-finite values", source(nan, nan, nan, true), source(-25, -27, -30, true), 3.0f},
    };
    for (const auto& c : cases)
    {
        // A fresh matcher per case, so no case inherits another's trim.
        LoudnessMatch match;
        match.setMatching(true);
        // A trim already in force, to tell holding from starting afresh.
        match.update(source(-20, -20, -20, true), source(-23, -23, -23, true));
        ASSERT_FLOAT_EQ(match.trim(), 3.0f);
        match.update(c.a, c.b);
        EXPECT_FLOAT_EQ(match.trim(), c.expectedTrim) << c.what;
    }
}

TEST(LoudnessMatch, OffMeansNoUpdatesAndSwitchingOnByHandStartsFromNoTrim)
{
    LoudnessMatch match;
    // Turning off what is already off changes nothing; only going from off to on asks for gating
    // to restart.
    EXPECT_EQ(match.setMatching(false), LoudnessMatch::Step::keep);
    match.update(source(-20, -20, -20, true), source(-30, -30, -30, true));
    EXPECT_EQ(match.trim(), 0.0f) << "no matching while off";

    EXPECT_EQ(match.setMatching(true), LoudnessMatch::Step::restartGating);
    EXPECT_EQ(match.setMatching(true), LoudnessMatch::Step::keep);
    match.update(source(-20, -20, -20, true), source(-30, -30, -30, true));
    // Integrated -20 against -30 gives 10 dB.
    EXPECT_FLOAT_EQ(match.trim(), 10.0f);

    match.setMatching(false);
    // Switching off drops the trim to zero at once, not at the next update.
    EXPECT_EQ(match.trim(), 0.0f);
    EXPECT_EQ(match.setMatching(true), LoudnessMatch::Step::restartGating);
    EXPECT_EQ(match.trim(), 0.0f) << "a stale trim does not come back";
}

TEST(LoudnessMatch, ARestoredTrimIsInForceWhenMatchingGoesOnAndClamped)
{
    LoudnessMatch restored;
    // A restored trim survives switching off and on, unlike one reached by update.
    restored.restore(4.5f);
    restored.setMatching(false);
    restored.setMatching(true);
    EXPECT_FLOAT_EQ(restored.trim(), 4.5f);
    // A reads none, so the restored trim holds.
    restored.update(source(none, none, none, false), source(-20, -20, -20, true));
    EXPECT_FLOAT_EQ(restored.trim(), 4.5f) << "held until both sources are heard";

    LoudnessMatch excessive;
    // Clamped to the same ±24 bound as a measured trim.
    excessive.restore(100.0f);
    excessive.setMatching(true);
    EXPECT_FLOAT_EQ(excessive.trim(), 24.0f);

    LoudnessMatch garbage;
    // Non-finite restores leave no trim, even after a valid one was absent.
    garbage.restore(nan);
    garbage.restore(std::numeric_limits<float>::infinity());
    garbage.setMatching(true);
    EXPECT_EQ(garbage.trim(), 0.0f);
}
} // namespace
