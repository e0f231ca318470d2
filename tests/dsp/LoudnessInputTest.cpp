// What the meter makes of input that is not a steady signal: values that are
// not finite, denormals, silence, missing channels, calls of any length and
// resets.

#include "LoudnessSignals.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

constexpr double rate = 48000.0;
constexpr int step = 4800;

bool anyNaN(const SourceLoudness& l)
{
    return std::isnan(l.momentary) || std::isnan(l.shortTerm) || std::isnan(l.integrated) ||
           std::isnan(l.truePeak);
}

void expectSame(const SourceLoudness& a, const SourceLoudness& b)
{
    EXPECT_EQ(a.momentary, b.momentary);
    EXPECT_EQ(a.shortTerm, b.shortTerm);
    EXPECT_EQ(a.integrated, b.integrated);
    EXPECT_EQ(a.truePeak, b.truePeak);
    EXPECT_EQ(a.hasGatedBlock, b.hasGatedBlock);
}

struct BadValue
{
    const char* name;
    float value;
};

// Named in the test's description rather than dumped as bytes.
void PrintTo(const BadValue& c, std::ostream* out)
{
    *out << c.name;
}

const BadValue badValues[] = {
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"PlusInfinity", std::numeric_limits<float>::infinity()},
    {"MinusInfinity", -std::numeric_limits<float>::infinity()},
    {"TooLargeToSquare", 3.0e38f},
};

class NotFiniteInput : public testing::TestWithParam<std::tuple<BadValue, int>>
{
};

// A tone in both sources; in one, whose tone drops from -23 to -33 dBFS
// after 5 s, a bad sample in the middle of step 41 and another at the very
// start of step 61.
TEST_P(NotFiniteInput, TheStepIsLeftOutForThatSourceAndTheOtherMeasuresOn)
{
    const auto& [bad, badSource] = GetParam();
    const auto clean = toneSegments(rate, {{-23.0, 5.0}, {-33.0, 3.0}});
    const auto otherClean = toneSegments(rate, {{-30.0, 8.0}});
    auto spoilt = clean;
    for (const size_t at : {size_t{40 * step + 1234}, size_t{60 * step}})
        spoilt.right[at] = bad.value;

    const auto& a = badSource == 0 ? spoilt : otherClean;
    const auto& b = badSource == 0 ? otherClean : spoilt;
    const auto readings = measure(rate, a, b);
    const auto reference =
        measure(rate, badSource == 0 ? clean : otherClean, badSource == 0 ? otherClean : clean);

    const int other = 1 - badSource;
    ASSERT_EQ(readings.steps[0].size(), 80u);
    for (size_t k = 0; k < readings.steps[0].size(); ++k)
    {
        SCOPED_TRACE("step " + std::to_string(k + 1));
        ASSERT_FALSE(anyNaN(readings.steps[0][k]));
        ASSERT_FALSE(anyNaN(readings.steps[1][k]));
        // The lanes do not touch: the other source reads as if all were clean.
        expectSame(readings.steps[other][k], reference.steps[other][k]);
    }
    const auto& steps = readings.steps[badSource];
    for (const size_t k : {size_t{40}, size_t{60}}) // the spoilt steps, counted from 0
    {
        SCOPED_TRACE("spoilt step " + std::to_string(k + 1));
        expectSame(steps[k], steps[k - 1]);
        // Measuring again, at the tone's loudness, from the next step on.
        EXPECT_NEAR(steps[k + 4].momentary, k < 50 ? -23.0 : -33.0, 0.1);
    }
    // Two steps of 80 left out: a few hundredths off; the bad values are in no peak.
    const auto& end = readings.end[badSource];
    EXPECT_NEAR(end.momentary, -33.0, 0.1);
    EXPECT_NEAR(end.integrated, reference.end[badSource].integrated, 0.05);
    // The short-term window holds the last 30 steps that were not left out:
    // step 50, the last at -23, and 29 at -33.
    const double window = (std::pow(10.0, -2.3) + 29.0 * std::pow(10.0, -3.3)) / 30.0;
    EXPECT_NEAR(end.shortTerm, 10.0 * std::log10(window), 0.05);
    EXPECT_EQ(end.truePeak, reference.end[badSource].truePeak);
}

INSTANTIATE_TEST_SUITE_P(Values, NotFiniteInput,
                         testing::Combine(testing::ValuesIn(badValues), testing::Values(0, 1)),
                         [](const auto& paramInfo)
                         {
                             return std::string(std::get<0>(paramInfo.param).name) + "In" +
                                    (std::get<1>(paramInfo.param) == 0 ? "A" : "B");
                         });

TEST(LoudnessInput, DenormalsReadAsSilenceAndLeaveTheOtherSourceAlone)
{
    const auto tone = toneSegments(rate, {{-23.0, 4.0}});
    StereoSignal denormals;
    denormals.left.assign(tone.frames(), std::numeric_limits<float>::denorm_min() * 1000.0f);
    denormals.right.assign(tone.frames(), -std::numeric_limits<float>::denorm_min());
    for (int s = 0; s < 2; ++s)
    {
        const auto readings = s == 0 ? measure(rate, denormals, tone) : measure(rate, tone, denormals);
        const auto& quiet = readings.end[s];
        EXPECT_FALSE(anyNaN(quiet));
        // Below anything a meter shows: nothing, or a level far under the gate.
        EXPECT_LT(quiet.momentary, -200.0f);
        EXPECT_FALSE(quiet.hasGatedBlock);
        EXPECT_EQ(quiet.integrated, SourceLoudness::none);
        EXPECT_NEAR(readings.end[1 - s].integrated, -23.0, 0.1);
    }
}

TEST(LoudnessInput, SilenceAndMissingChannelsReadNone)
{
    const auto tone = toneSegments(rate, {{-23.0, 4.0}});
    StereoSignal silence;
    silence.left.assign(tone.frames(), 0.0f);
    silence.right.assign(tone.frames(), 0.0f);
    const auto readings = measure(rate, silence, tone);
    expectSame(readings.end[0], SourceLoudness{});

    // Missing channels count as silence.
    SourcePairLoudness meter;
    meter.prepare(rate);
    const float* channels[4] = {nullptr, nullptr, tone.left.data(), tone.right.data()};
    meter.process(channels, static_cast<int>(tone.frames()));
    expectSame(meter.source(0), SourceLoudness{});
    EXPECT_NEAR(meter.source(1).integrated, -23.0, 0.1);
    meter.process(nullptr, 4800);
    EXPECT_EQ(meter.stepsCompleted(), 41u);

    // After a tone, the filters ring out into silence.
    auto toneThenSilence = tone;
    toneThenSilence.left.resize(tone.frames() * 2, 0.0f);
    toneThenSilence.right.resize(tone.frames() * 2, 0.0f);
    const auto faded = measure(rate, toneThenSilence, toneThenSilence);
    EXPECT_EQ(faded.end[0].momentary, SourceLoudness::none);
    EXPECT_EQ(faded.end[0].shortTerm, SourceLoudness::none);
}

TEST(LoudnessInput, HowFramesAreSplitIntoCallsDoesNotMatter)
{
    const auto a = variedMaterial(rate, 7, 6.0);
    const auto b = variedMaterial(rate, 8, 6.0);
    const auto whole = measure(rate, a, b, static_cast<int>(a.frames()));
    for (const int blockSize : {1, 7, 64, 4096, 4800, 4801, 100000})
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const auto split = measure(rate, a, b, blockSize);
        for (int s = 0; s < 2; ++s)
        {
            // The chunks' partial sums fall differently: a rounding apart.
            EXPECT_NEAR(split.end[s].momentary, whole.end[s].momentary, 1e-4);
            EXPECT_NEAR(split.end[s].shortTerm, whole.end[s].shortTerm, 1e-4);
            EXPECT_NEAR(split.end[s].integrated, whole.end[s].integrated, 1e-4);
            EXPECT_EQ(split.end[s].truePeak, whole.end[s].truePeak);
        }
    }
}

TEST(LoudnessInput, ResetForgetsAndPrepareTakesAnyRate)
{
    const auto tone = toneSegments(rate, {{-23.0, 4.0}});
    const float* channels[4] = {tone.left.data(), tone.right.data(), tone.left.data(), tone.right.data()};
    SourcePairLoudness meter;
    meter.prepare(rate);
    meter.process(channels, static_cast<int>(tone.frames()));
    EXPECT_EQ(meter.stepsCompleted(), 40u);
    meter.reset();
    EXPECT_EQ(meter.stepsCompleted(), 0u);
    expectSame(meter.source(0), SourceLoudness{});
    expectSame(meter.source(1), SourceLoudness{});
    // A step of silence after the reset: nothing of the tone is left in the filters.
    const float* none[4] = {};
    meter.process(none, 4 * step);
    EXPECT_EQ(meter.source(0).momentary, SourceLoudness::none);
    EXPECT_EQ(meter.source(0).truePeak, SourceLoudness::none);

    // Rates out of range or not numbers are taken as the nearest that works.
    for (const double odd :
         {0.0, -1.0, 1.0e9, std::numeric_limits<double>::quiet_NaN(), 11025.0, 8000.0, 384000.0})
    {
        meter.prepare(odd);
        meter.process(channels, static_cast<int>(tone.frames()));
        EXPECT_FALSE(anyNaN(meter.source(0)));
        EXPECT_EQ(meter.source(5).momentary, SourceLoudness::none);
    }
}
} // namespace
