// The meter against values that follow from the loudness standard's formulas
// alone: the EBU's test signals that can be generated, and sines whose true
// peak is known in closed form, at the common sample rates.

#include "LoudnessSignals.h"
#include "dsp/KWeighting.h"

#include <gtest/gtest.h>
#include <ostream>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

constexpr double rates[] = {44100.0, 48000.0, 96000.0};

TEST(KWeighting, At48kHzIsTheStandardsTable)
{
    const auto k = designKWeighting(48000.0);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-9);
    EXPECT_EQ(k.highPass.b0, 1.0);
    EXPECT_EQ(k.highPass.b1, -2.0);
    EXPECT_EQ(k.highPass.b2, 1.0);
    EXPECT_NEAR(k.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR(k.highPass.a2, 0.99007225036621, 1e-9);
}

// Steady loudness: the expected value holds at every step once the window is full.
struct SteadyCase
{
    const char* name;
    std::vector<ToneSegment> segments;
    int repeats;
    bool momentary, shortTerm, integrated; // which readings are steady at -expected
    double expected;
};

// Named in the test's description rather than dumped as bytes.
void PrintTo(const SteadyCase& c, std::ostream* out)
{
    *out << c.name;
}

const SteadyCase steadyCases[] = {
    {"Sine23dBFS", {{-23.0, 20.0}}, 1, true, true, true, -23.0},
    {"Sine33dBFS", {{-33.0, 20.0}}, 1, true, true, true, -33.0},
    // A loud stretch between quiet ones: the relative gate drops the quiet.
    {"GatingQuietLoudQuiet", {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, 1, false, false, true, -23.0},
    // ...and the absolute gate the silent-ish ones below -70.
    {"GatingAbsoluteAndRelative",
     {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}},
     1,
     false,
     false,
     true,
     -23.0},
    {"GatingTwoLevels", {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, 1, false, false, true, -23.0},
    // Periods as long as the window: every window holds one whole period.
    {"ShortTermOfAlternatingLevels", {{-20.0, 1.34}, {-30.0, 1.66}}, 20, false, true, false, -23.0},
    {"MomentaryOfAlternatingLevels", {{-20.0, 0.18}, {-30.0, 0.22}}, 20, true, false, false, -23.0},
};

class SteadyLoudness : public testing::TestWithParam<std::tuple<SteadyCase, double>>
{
};

TEST_P(SteadyLoudness, ReadsTheExpectedLoudness)
{
    const auto& [c, rate] = GetParam();
    const auto signal = toneSegments(rate, c.segments, c.repeats);
    // B at 10 dB below A: each source reads its own.
    auto quieter = signal;
    for (auto* channel : {&quieter.left, &quieter.right})
        for (auto& x : *channel)
            x *= static_cast<float>(amplitudeOf(-10.0));
    const auto readings = measure(rate, signal, quieter);
    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE(s == 0 ? "A" : "B");
        const double expected = c.expected - 10.0 * s;
        int momentarySeen = 0, shortTermSeen = 0;
        for (const auto& step : readings.steps[s])
        {
            if (c.momentary && step.momentary != SourceLoudness::none)
            {
                ASSERT_NEAR(step.momentary, expected, 0.1);
                ++momentarySeen;
            }
            if (c.shortTerm && step.shortTerm != SourceLoudness::none)
            {
                ASSERT_NEAR(step.shortTerm, expected, 0.1);
                ++shortTermSeen;
            }
        }
        const auto steps = static_cast<int>(readings.steps[s].size());
        if (c.momentary)
        {
            EXPECT_EQ(momentarySeen, steps - 3); // from the fourth step on
        }
        if (c.shortTerm)
        {
            EXPECT_EQ(shortTermSeen, steps - 29);
        }
        if (c.integrated)
        {
            EXPECT_TRUE(readings.end[s].hasGatedBlock);
            EXPECT_NEAR(readings.end[s].integrated, expected, 0.1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tech3341, SteadyLoudness,
                         testing::Combine(testing::ValuesIn(steadyCases), testing::ValuesIn(rates)),
                         [](const auto& paramInfo) {
                             return std::string(std::get<0>(paramInfo.param).name) + "At" +
                                    rateName(std::get<1>(paramInfo.param));
                         });

// Sines whose samples miss their peak: at a quarter of the sample rate with a
// phase of 22.5 degrees the samples and the points of 2x oversampling read
// 0.69 dB low and only the 4x points reach it; near 0.45 of the rate the
// interpolator's pass band is at its edge.
struct PeakCase
{
    const char* name;
    double fraction; // of the sample rate
    double phase;    // radians
};

// Named in the test's description rather than dumped as bytes.
void PrintTo(const PeakCase& c, std::ostream* out)
{
    *out << c.name;
}

const PeakCase peakCases[] = {
    {"QuarterRate", 0.25, pi / 8.0},
    {"NearNyquist", 0.45, pi * 0.45},
};

class TruePeakOfSines : public testing::TestWithParam<std::tuple<PeakCase, double, double>>
{
};

TEST_P(TruePeakOfSines, ReadsTheSinesPeakWithinTheMetersBounds)
{
    const auto& [c, dbtp, rate] = GetParam();
    const auto signal = sineAtFraction(rate, c.fraction, c.phase, amplitudeOf(dbtp), 1.0);
    // B the same 6 dB lower.
    const auto lower = sineAtFraction(rate, c.fraction, c.phase, amplitudeOf(dbtp - 6.0), 1.0);
    const auto readings = measure(rate, signal, lower);
    EXPECT_LE(readings.end[0].truePeak, dbtp + 0.2);
    EXPECT_GE(readings.end[0].truePeak, dbtp - 0.4);
    EXPECT_LE(readings.end[1].truePeak, dbtp - 6.0 + 0.2);
    EXPECT_GE(readings.end[1].truePeak, dbtp - 6.0 - 0.4);
}

INSTANTIATE_TEST_SUITE_P(Sines, TruePeakOfSines,
                         testing::Combine(testing::ValuesIn(peakCases), testing::Values(-6.0, 0.0, 3.0),
                                          testing::ValuesIn(rates)),
                         [](const auto& paramInfo)
                         {
                             const double dbtp = std::get<1>(paramInfo.param);
                             return std::string(std::get<0>(paramInfo.param).name) + "At" +
                                    (dbtp < 0 ? "Minus" : "Plus") +
                                    std::to_string(static_cast<int>(std::fabs(dbtp))) + "dBTPAt" +
                                    rateName(std::get<2>(paramInfo.param));
                         });
} // namespace

namespace
{
// The filters are designed for whatever rate the host runs at.
class AnyRate : public testing::TestWithParam<double>
{
};

TEST_P(AnyRate, ReadsAOneKilohertzToneAtItsLevel)
{
    const double rate = GetParam();
    const auto tone = toneSegments(rate, {{-23.0, 5.0}});
    const auto readings = measure(rate, tone, tone);
    EXPECT_NEAR(readings.end[0].momentary, -23.0, 0.1);
    EXPECT_NEAR(readings.end[0].shortTerm, -23.0, 0.1);
    EXPECT_NEAR(readings.end[0].integrated, -23.0, 0.1);
    EXPECT_NEAR(readings.end[1].integrated, -23.0, 0.1);
    EXPECT_NEAR(readings.end[0].truePeak, -23.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rates, AnyRate,
                         testing::Values(8000.0, 22050.0, 32000.0, 88200.0, 192000.0, 384000.0),
                         [](const auto& paramInfo) { return rateName(paramInfo.param); });
} // namespace
