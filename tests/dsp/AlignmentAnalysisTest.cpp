// The alignment analysis against signals whose alignment the test built
// itself: the delay, gain and polarity of B are known, and the best
// whole-sample null of a filtered copy is found by the test's brute force.

#include "AlignmentSignals.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

// The block sizes every feed cuts its frames into; the determinism test below checks that the
// results do not depend on such cuts.
const std::vector<int> oddBlocks{37, 480, 1021};

// Rounds to the nearest frame: 6 s at 44100 is 264600 frames, and 0.9 s at 44100 is 39690.
long framesOf(double rate, double seconds)
{
    return std::lround(rate * seconds);
}

enum class Material
{
    noise,
    tonal
};

// Noise seeds start at 17, so variant 0 gives seed 17 and variant 1 seed 18; tonal sources take
// the variant as it is. The unrelated-sources test passes variants 0 and 1 so that A and B differ.
Stereo sourceOf(Material material, double rate, long frames, int variant = 0)
{
    return material == Material::noise ? noiseSource(static_cast<std::uint32_t>(17 + variant), frames)
                                       : tonalSource(variant, rate, frames);
}

// ---------------------------------------------------------------------------
// Copies of A: the offset, polarity and gain found, and the null they give.

struct CopyCase
{
    double rate;
    Material material;
    // Converted with the rate by lround, so one value gives a different sample delay at each rate:
    // 0.9 s is 43200 samples at 48000 and 86400 at 96000.
    double delaySeconds; // used when delay is 0
    long delay;          // samples; negative: B is early
    double factor;       // B = factor * A delayed
    // The expected alignment must be in force once this many seconds have been fed.
    double inForceBy;    // seconds after the start
};

std::string nameOf(const testing::TestParamInfo<CopyCase>& info)
{
    const CopyCase& c = info.param;
    // Gives names such as "48000_noise_early1105" for delay -1105, or
    // "44100_tonal_late50_inverted" for delay 50 and a negative factor.
    const long delay = c.delay != 0 ? c.delay : std::lround(c.delaySeconds * c.rate);
    return std::to_string(static_cast<int>(c.rate)) +
           (c.material == Material::noise ? "_noise_" : "_tonal_") +
           (delay < 0 ? "early" + std::to_string(-delay) : "late" + std::to_string(delay)) +
           (c.factor < 0.0 ? "_inverted" : "");
}

class AlignmentOfCopies : public testing::TestWithParam<CopyCase>
{
};

TEST_P(AlignmentOfCopies, FindsTheOffsetPolarityAndGainAndNullsDeep)
{
    const CopyCase c = GetParam();
    // The same choice as in nameOf, so a case's name and its run use one delay.
    const long delay = c.delay != 0 ? c.delay : std::lround(c.delaySeconds * c.rate);
    const long total = framesOf(c.rate, 6.0);
    // A is longer than the run by twice the delay's size, so delayedCopy has source frames for B
    // whether B is early or late.
    const Stereo a = sourceOf(c.material, c.rate, total + 2 * std::abs(delay));
    Stereo b = delayedCopy(a, delay, c.factor);
    // Both as long as the run; an early B needs A's later frames, which it has.
    AlignmentAnalysis analysis;
    analysis.prepare(c.rate);
    analysis.setEstimating(true);

    // The offset is the delay in samples, and a negative factor means B's polarity is inverted.
    const Alignment expected{static_cast<int>(delay), c.factor < 0.0};
    // The gain that brings B back to A's level: a factor of -0.7 expects about 1.4286, and 0.5
    // elsewhere expects 2.
    const double expectedGain = 1.0 / std::abs(c.factor);
    std::vector<Alignment> seen;
    // Feeds only up to the in-force time, recording each change of the alignment so the test can
    // check that no stray alignment came in between.
    feed(analysis, a, b, 0, framesOf(c.rate, c.inForceBy), oddBlocks,
         [&](long)
         {
             if (seen.empty() || seen.back() != analysis.alignment())
                 seen.push_back(analysis.alignment());
         });
    EXPECT_EQ(analysis.alignment(), expected) << "by " << c.inForceBy << " s";
    // The tolerance is relative, 1e-4 of the expected gain, so large and small gains are held to
    // the same precision.
    EXPECT_NEAR(analysis.differenceGain(), expectedGain, 1e-4 * expectedGain);

    // The rest of the run, up to 6 s, must keep the alignment and gain and reach a null at least
    // 60 dB deep.
    feed(analysis, a, b, framesOf(c.rate, c.inForceBy), total, oddBlocks);
    EXPECT_EQ(analysis.alignment(), expected);
    EXPECT_NEAR(analysis.differenceGain(), expectedGain, 1e-4 * expectedGain);
    EXPECT_LE(analysis.nullDepthDecibels(), -60.0f);
    // Nothing but no alignment and then the right one was ever in force.
    ASSERT_LE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), Alignment{});
}

// At 44100 this is 39690 samples, at 192000 it is 172800.
const double lateSeconds = 0.9;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rates, AlignmentOfCopies, testing::Values(
    CopyCase{44100, Material::noise, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{44100, Material::noise, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{44100, Material::noise, 0, 50, -0.7, 2.0},
    CopyCase{44100, Material::noise, lateSeconds, 0, 1.0, 3.0},
    CopyCase{44100, Material::tonal, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{44100, Material::tonal, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{44100, Material::tonal, 0, 50, -0.7, 2.0},
    CopyCase{44100, Material::tonal, lateSeconds, 0, 1.0, 3.0},
    CopyCase{48000, Material::noise, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{48000, Material::noise, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{48000, Material::noise, 0, 50, -0.7, 2.0},
    CopyCase{48000, Material::noise, lateSeconds, 0, 1.0, 3.0},
    CopyCase{48000, Material::tonal, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{48000, Material::tonal, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{48000, Material::tonal, 0, 50, -0.7, 2.0},
    CopyCase{48000, Material::tonal, lateSeconds, 0, 1.0, 3.0},
    CopyCase{96000, Material::noise, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{96000, Material::noise, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{96000, Material::noise, 0, 50, -0.7, 2.0},
    CopyCase{96000, Material::noise, lateSeconds, 0, 1.0, 3.0},
    CopyCase{96000, Material::tonal, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{96000, Material::tonal, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{96000, Material::tonal, 0, 50, -0.7, 2.0},
    CopyCase{96000, Material::tonal, lateSeconds, 0, 1.0, 3.0},
    CopyCase{192000, Material::tonal, 0, 317, 0.6025595860743578, 2.0},
    CopyCase{192000, Material::noise, lateSeconds, 0, 1.0, 3.0},
    // No decimation at all, and an odd factor.
    CopyCase{8000, Material::tonal, 0, -1105, 0.7943282347242815, 2.0},
    CopyCase{22050, Material::noise, 0, 50, -0.7, 2.0}),
    nameOf);
// clang-format on

// ---------------------------------------------------------------------------
// A low-passed copy: its filter delays it by a fraction of a sample, so no
// whole-sample lag nulls it perfectly; ours must null within 1 dB of the best.

/** The test's own low-pass at 8 kHz: a windowed sinc of 16 taps (delay 7.5 samples). */
Stereo lowPassed(const Stereo& in, double rate)
{
    // Taps sit at half-integer distances from the centre, 7.5 samples away, so x is never 0 and
    // the sinc never divides by zero.
    constexpr int taps = 16;
    std::vector<double> h(taps);
    double sum = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        const double x = k - (taps - 1) / 2.0;
        // The cutoff as a fraction of the rate: 8000 / 48000 is about 0.1667.
        const double fc = 8000.0 / rate;
        const double sinc = std::sin(2.0 * alignmentPi * fc * x) / (alignmentPi * x);
        // A Hamming window over the 16 taps.
        const double window = 0.54 - 0.46 * std::cos(2.0 * alignmentPi * k / (taps - 1));
        h[static_cast<size_t>(k)] = sinc * window;
        sum += h[static_cast<size_t>(k)];
    }
    Stereo out;
    for (auto* channel : {&in.left, &in.right})
    {
        std::vector<float> y(channel->size(), 0.0f);
        for (size_t n = 0; n < y.size(); ++n)
        {
            double acc = 0.0;
            for (int k = 0; k < taps && static_cast<size_t>(k) <= n; ++k)
                acc += h[static_cast<size_t>(k)] / sum *
                       static_cast<double>((*channel)[n - static_cast<size_t>(k)]);
            y[n] = static_cast<float>(acc);
        }
        (channel == &in.left ? out.left : out.right) = std::move(y);
    }
    return out;
}

/** Noise with most of its energy low (two one-pole low-passes at 1.5 kHz),
    so that a lag one sample off costs many dB of null. */
Stereo darkNoise(double rate, long frames)
{
    Stereo s = noiseSource(5, frames);
    // The one-pole coefficient: at 48000 it is exp(-2π·1500/48000), about 0.8217.
    const double k = std::exp(-2.0 * alignmentPi * 1500.0 / rate);
    for (auto* channel : {&s.left, &s.right})
    {
        double first = 0.0, second = 0.0;
        for (float& v : *channel)
        {
            // Two one-pole stages in cascade, both starting from zero, with the result scaled by
            // 4.
            first = (1.0 - k) * static_cast<double>(v) + k * first;
            second = (1.0 - k) * first + k * second;
            v = static_cast<float>(4.0 * second);
        }
    }
    return s;
}

class AlignmentOfFilteredCopies : public testing::TestWithParam<std::tuple<double, Material>>
{
};

TEST_P(AlignmentOfFilteredCopies, NullsWithinOneDecibelOfTheBestWholeSampleLag)
{
    const auto [rate, material] = GetParam();
    const long total = framesOf(rate, 6.0);
    const Stereo a = material == Material::noise ? darkNoise(rate, total) : tonalSource(0, rate, total);
    // B's lag is the 240-sample delay plus the filter's 7.5, about 247.5, which falls between two
    // whole lags; its level is 0.8 of A's.
    const Stereo b = delayedCopy(lowPassed(a, rate), 240, 0.8);
    AlignmentAnalysis analysis;
    analysis.prepare(rate);
    analysis.setEstimating(true);
    feed(analysis, a, b, 0, total, oddBlocks);

    const std::vector<double> monoA = monoSum(a), monoB = monoSum(b);
    const long window = framesOf(rate, 3.0);
    // Starts at 0 dB, and min keeps the deepest null. Lags 232 to 255 cover 8 samples either side
    // of the whole lags around 247.5.
    double best = 0.0;
    for (long lag = 240 - 8; lag <= 240 + 7 + 8; ++lag)
        best = std::min(best, bruteForceNull(monoA, monoB, lag, total, window));
    const Alignment found = analysis.alignment();
    EXPECT_FALSE(found.inverted);
    // Our offset is measured with the same brute force over the same 3 s window, so the two nulls
    // compare like with like.
    const double ours = bruteForceNull(monoA, monoB, found.offset, total, window);
    EXPECT_LE(ours, best + 1.0) << "offset " << found.offset << " nulls to " << ours << " dB, the best to "
                                << best;
    // The analysis's own null reading must agree with the brute force within 1 dB.
    EXPECT_NEAR(analysis.nullDepthDecibels(), ours, 1.0);
    EXPECT_LT(best, -15.0) << "the material does not tell lags apart";
}

INSTANTIATE_TEST_SUITE_P(Material, AlignmentOfFilteredCopies,
                         testing::Combine(testing::Values(44100.0, 48000.0),
                                          testing::Values(Material::noise, Material::tonal)));

// ---------------------------------------------------------------------------
// Unrelated sources never give an estimate.

struct UnrelatedCase
{
    const char* name;
    // The materials of A and B; sourceOf gives them different variants.
    Material a, b;
};

class AlignmentOfUnrelatedSources : public testing::TestWithParam<UnrelatedCase>
{
};

TEST_P(AlignmentOfUnrelatedSources, StaysUnalignedForTwentySeconds)
{
    const UnrelatedCase c = GetParam();
    constexpr double rate = 48000.0;
    const long total = framesOf(rate, 20.0);
    const Stereo a = sourceOf(c.a, rate, total, 0);
    const Stereo b = sourceOf(c.b, rate, total, 1);
    AlignmentAnalysis analysis;
    analysis.prepare(rate);
    analysis.setEstimating(true);
    int misaligned = 0;
    // The comparison is a bool, so each callback adds 0 or 1, counting the blocks after which any
    // alignment was in force.
    feed(analysis, a, b, 0, total, oddBlocks,
         [&](long) { misaligned += analysis.alignment() != Alignment{}; });
    EXPECT_EQ(misaligned, 0);
    // Matches the other counts in this file: 1 analysis after 1 s and 15 after 8 s.
    EXPECT_EQ(analysis.analysesRun(), 39u);
    // The fit still runs: g is what least squares gives unrelated sources, near 0.
    EXPECT_LT(std::abs(analysis.differenceGain()), 0.1f);
    EXPECT_GT(analysis.nullDepthDecibels(), -0.5f);
}

INSTANTIATE_TEST_SUITE_P(Pairs, AlignmentOfUnrelatedSources,
                         testing::Values(UnrelatedCase{"TwoNoises", Material::noise, Material::noise},
                                         UnrelatedCase{"TwoChords", Material::tonal, Material::tonal},
                                         UnrelatedCase{"ChordAndNoise", Material::tonal, Material::noise}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// Silence and bad samples hold what is in force.

struct HoldCase
{
    const char* name;
    // Changes A and/or B over frames from through to, before anything is fed.
    std::function<void(Stereo& a, Stereo& b, long from, long to)> spoil;
};

class AlignmentThroughBadStretches : public testing::TestWithParam<HoldCase>
{
};

TEST_P(AlignmentThroughBadStretches, HoldsAlignmentAndGainAndFitsAgainAfterwards)
{
    const HoldCase c = GetParam();
    constexpr double rate = 48000.0;
    const long total = framesOf(rate, 14.0);
    Stereo a = noiseSource(3, total);
    // B is A delayed 317 samples at half its level, so the expected gain is 2.
    Stereo b = delayedCopy(a, 317, 0.5);
    const long from = framesOf(rate, 4.0), to = framesOf(rate, 6.0);
    // The stretch runs from 4 s to 6 s, frames 192000 to 288000 at 48000.
    c.spoil(a, b, from, to);

    AlignmentAnalysis analysis;
    analysis.prepare(rate);
    analysis.setEstimating(true);
    // Only clean frames are fed, so the alignment and gain are in force before the stretch starts.
    feed(analysis, a, b, 0, from, oddBlocks);
    const Alignment aligned{317, false};
    ASSERT_EQ(analysis.alignment(), aligned);
    const float gain = analysis.differenceGain();
    ASSERT_NEAR(gain, 2.0f, 2e-4f);

    // From the stretch on while it is still in the window (3 s and B's delay).
    const long cleanAgain = to + framesOf(rate, 2.75);
    int moved = 0, gainChanged = 0, nullNaN = 0;
    feed(analysis, a, b, from, cleanAgain, oddBlocks,
         [&](long)
         {
             moved += analysis.alignment() != aligned;
             // Compared exactly: the gain must keep the very value it had before the stretch.
             gainChanged += analysis.differenceGain() != gain;
             nullNaN += std::isnan(analysis.nullDepthDecibels());
         });
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(gainChanged, 0);
    EXPECT_EQ(nullNaN, 0) << "A is never silent over a whole window here";

    // Once the stretch is out of the window, the fit must come back to gain 2 and a deep null.
    feed(analysis, a, b, cleanAgain, total, oddBlocks);
    EXPECT_EQ(analysis.alignment(), aligned);
    EXPECT_NEAR(analysis.differenceGain(), 2.0f, 2e-4f);
    EXPECT_LE(analysis.nullDepthDecibels(), -60.0f);
}

void silence(Stereo& s, long from, long to, float level, std::uint32_t seed)
{
    // Not quite digital silence: faint noise of its own, below -90 dBFS.
    const Stereo faint = noiseSource(seed, to - from);
    for (long i = from; i < to; ++i)
    {
        s.left[static_cast<size_t>(i)] = level * 10.0f * faint.left[static_cast<size_t>(i - from)];
        s.right[static_cast<size_t>(i)] = level * 10.0f * faint.right[static_cast<size_t>(i - from)];
    }
}

void spoilEvery(std::vector<float>& channel, long from, long to, long step, float value)
{
    // Spoils one sample in every step, starting at from: a step of 4801 over the 96000-frame
    // stretch touches 20 samples.
    for (long i = from; i < to; i += step)
        channel[static_cast<size_t>(i)] = value;
}

constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Stretches, AlignmentThroughBadStretches,
                         testing::Values(HoldCase{"BSilent", [](Stereo&, Stereo& b, long begin, long end)
                                                  { silence(b, begin, end, 1.0e-5f, 99); }},
                                         HoldCase{"ASilent", [](Stereo& a, Stereo&, long begin, long end)
                                                  { silence(a, begin, end, 1.0e-5f, 98); }},
                                         HoldCase{"BothDigitallySilent",
                                                  [](Stereo& a, Stereo& b, long begin, long end)
                                                  {
                                                      // Level 0 makes both stretches exact zeros, so the
                                                      // seeds make no difference to the samples.
                                                      silence(a, begin, end, 0.0f, 1);
                                                      silence(b, begin, end, 0.0f, 2);
                                                  }},
                                         HoldCase{"OneNaNInA", [](Stereo& a, Stereo&, long begin, long)
                                                  { a.left[static_cast<size_t>(begin + 5)] = nanValue; }},
                                         HoldCase{"InfinitiesInB",
                                                  [](Stereo&, Stereo& b, long begin, long end)
                                                  { spoilEvery(b.right, begin, end, 4801, infinity); }},
                                         HoldCase{"NaNsAndHugeValuesInBoth",
                                                  [](Stereo& a, Stereo& b, long begin, long end)
                                                  {
                                                      // Three spoilers with different steps and starts, so
                                                      // their samples rarely coincide; 3.0e38 is finite
                                                      // but close to float's largest value.
                                                      spoilEvery(a.right, begin, end, 997, -infinity);
                                                      spoilEvery(b.left, begin + 3, end, 1499, nanValue);
                                                      spoilEvery(a.left, begin + 7, end, 3001, 3.0e38f);
                                                  }}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// A changing offset, and what the caller puts in force.

class AlignmentWhenTheOffsetJumps : public testing::TestWithParam<Material>
{
};

TEST_P(AlignmentWhenTheOffsetJumps, TakesTheNewOffsetWithinFourSecondsAndNothingInBetween)
{
    constexpr double rate = 48000.0;
    // The offset jumps at 7 s, halfway through the 14 s run.
    const long total = framesOf(rate, 14.0), jump = framesOf(rate, 7.0);
    const Stereo a = sourceOf(GetParam(), rate, total);
    const Stereo early = delayedCopy(a, 300, 0.7), late = delayedCopy(a, 900, 0.7);
    Stereo b = early;
    // B follows the 300-sample copy up to the jump and the 900-sample copy from it on, both at 0.7
    // of A's level.
    std::copy(late.left.begin() + jump, late.left.end(), b.left.begin() + jump);
    std::copy(late.right.begin() + jump, late.right.end(), b.right.begin() + jump);

    AlignmentAnalysis analysis;
    analysis.prepare(rate);
    analysis.setEstimating(true);
    feed(analysis, a, b, 0, jump, oddBlocks);
    // The first offset must be in force before the jump, so the test then times only the change.
    ASSERT_EQ(analysis.alignment(), (Alignment{300, false}));
    long inForceAt = -1;
    int strays = 0;
    feed(analysis, a, b, jump, total, oddBlocks,
         [&](long at)
         {
             const Alignment now = analysis.alignment();
             // Keeps the first callback position at which 900 was in force; a later change back
             // does not move it.
             if (now == Alignment{900, false} && inForceAt < 0)
                 inForceAt = at;
             // Counts blocks after which anything other than the old or the new alignment was in
             // force.
             strays += now != Alignment{300, false} && now != Alignment{900, false};
         });
    EXPECT_EQ(strays, 0);
    ASSERT_GE(inForceAt, 0);
    // The time from the jump to the new offset, in seconds of the test's rate.
    EXPECT_LE(static_cast<double>(inForceAt - jump) / rate, 4.0);
    EXPECT_EQ(analysis.alignment(), (Alignment{900, false}));
    EXPECT_LE(analysis.nullDepthDecibels(), -60.0f);
}

INSTANTIATE_TEST_SUITE_P(Material, AlignmentWhenTheOffsetJumps,
                         testing::Values(Material::noise, Material::tonal),
                         [](const auto& caseInfo)
                         { return std::string(caseInfo.param == Material::noise ? "Noise" : "Tonal"); });

TEST(AlignmentInForce, OffMeansNoOffsetAndTheFitWithoutOne)
{
    constexpr double rate = 48000.0;
    const long total = framesOf(rate, 4.0);
    const Stereo a = noiseSource(8, total);
    AlignmentAnalysis analysis;
    // Estimating is never switched on here, so only the fit without an offset runs.
    analysis.prepare(rate);
    // B is A at half the level with no delay: the fit nulls it without an offset.
    feed(analysis, a, delayedCopy(a, 0, 0.5), 0, total, oddBlocks);
    EXPECT_EQ(analysis.alignment(), Alignment{});
    // B is A at half its level, so the gain that nulls it is 2.
    EXPECT_NEAR(analysis.differenceGain(), 2.0f, 2e-4f);
    EXPECT_LE(analysis.nullDepthDecibels(), -60.0f);

    // A delayed B stays unaligned while estimating is off, and does not null.
    AlignmentAnalysis off;
    off.prepare(rate);
    // Estimating stays off, so the restored 317 is not put in force; the delayed B is then fitted
    // with no offset and leaves a null shallower than -3 dB.
    off.restore({317, false});
    feed(off, a, delayedCopy(a, 317, 0.5), 0, total, oddBlocks);
    EXPECT_EQ(off.alignment(), Alignment{});
    EXPECT_GT(off.nullDepthDecibels(), -3.0f);
}

TEST(AlignmentInForce, ARestoredAlignmentHoldsFromTheFirstFitAndSwitchingOffAndOnForgetsIt)
{
    constexpr double rate = 44100.0;
    const long total = framesOf(rate, 6.0);
    const Stereo a = tonalSource(0, rate, total);
    const Stereo b = delayedCopy(a, 317, -0.5);
    AlignmentAnalysis analysis;
    analysis.prepare(rate);
    // Restored before estimating is switched on; the alignment is in force at once, before any
    // frames.
    analysis.restore({317, true});
    analysis.setEstimating(true);
    EXPECT_EQ(analysis.alignment(), (Alignment{317, true}));
    feed(analysis, a, b, 0, framesOf(rate, 1.0), {1021});
    // One second of frames completes exactly one analysis, and it already nulls with the restored
    // offset and polarity.
    EXPECT_EQ(analysis.analysesRun(), 1u);
    // B is A at -0.5, inverted, so with the polarity in force the gain is 2.
    EXPECT_NEAR(analysis.differenceGain(), 2.0f, 2e-4f);
    EXPECT_LE(analysis.nullDepthDecibels(), -60.0f);

    // reset() forgets the history, not what is in force; prepare() likewise.
    analysis.reset();
    EXPECT_EQ(analysis.alignment(), (Alignment{317, true}));
    analysis.prepare(48000.0);
    EXPECT_EQ(analysis.alignment(), (Alignment{317, true}));
    EXPECT_NEAR(analysis.differenceGain(), 2.0f, 2e-4f);
    // Back to the test's rate for the second half.
    analysis.prepare(rate);

    analysis.setEstimating(false);
    // Switching estimating off and on again drops the restored alignment, so the history must
    // build up again.
    analysis.setEstimating(true);
    EXPECT_EQ(analysis.alignment(), Alignment{});
    feed(analysis, a, b, 0, framesOf(rate, 1.0), {1021});
    EXPECT_EQ(analysis.alignment(), Alignment{}) << "one analysis alone puts nothing in force";
    // The remaining 5 s give further analyses, which put 317 inverted in force again.
    feed(analysis, a, b, framesOf(rate, 1.0), total, {1021});
    EXPECT_EQ(analysis.alignment(), (Alignment{317, true}));
}

TEST(AlignmentInForce, NothingIsKnownBeforeTheFirstAnalysisAndAtAnyRateGiven)
{
    // Includes zero, negative, NaN and very high rates as well as ordinary ones.
    for (const double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0e6, 8000.0, 192000.0})
    {
        AlignmentAnalysis analysis;
        analysis.prepare(rate);
        analysis.setEstimating(true);
        EXPECT_TRUE(std::isnan(analysis.differenceGain()));
        EXPECT_TRUE(std::isnan(analysis.nullDepthDecibels()));
        const float* none[4] = {nullptr, nullptr, nullptr, nullptr};
        // Null pointers with zero, negative and 4096 frames must neither crash nor put anything in
        // force; the loop hands over 409600 frames in all.
        analysis.process(none, 0);
        analysis.process(none, -5);
        for (int i = 0; i < 100; ++i)
            analysis.process(none, 4096);
        EXPECT_EQ(analysis.alignment(), Alignment{}) << rate;
        EXPECT_TRUE(std::isnan(analysis.differenceGain())) << rate;
    }
}

// ---------------------------------------------------------------------------
// Determinism: the results depend on the samples, not on how they were cut.

TEST(AlignmentDeterminism, AnyCutOfTheFramesGivesTheSameResultsAtEveryAnalysis)
{
    constexpr double rate = 48000.0;
    const long total = framesOf(rate, 8.0);
    Stereo a = tonalSource(0, rate, total);
    Stereo b = delayedCopy(a, -1105, 0.6);
    // One NaN in A's right channel at 2.2 s, frame 105600, so every cut must pass through the same
    // bad sample.
    a.right[static_cast<size_t>(framesOf(rate, 2.2))] = nanValue;
    struct Reading
    {
        Alignment alignment;
        float gain, null;
    };
    // Each run starts from a fresh analysis, so nothing carries over between the cuts compared.
    auto run = [&](const std::vector<int>& blocks)
    {
        AlignmentAnalysis analysis;
        analysis.prepare(rate);
        analysis.setEstimating(true);
        std::vector<Reading> readings;
        feed(analysis, a, b, 0, total, blocks,
             [&](long)
             {
                 // Adds one reading for each analysis completed, taken after the block in which it
                 // ended.
                 while (readings.size() < analysis.analysesRun())
                     readings.push_back(
                         {analysis.alignment(), analysis.differenceGain(), analysis.nullDepthDecibels()});
             });
        return readings;
    };
    // One-frame blocks give the reference; 8 s of frames give 15 analyses.
    const std::vector<Reading> reference = run({1});
    ASSERT_EQ(reference.size(), 15u);
    EXPECT_EQ(reference.back().alignment, (Alignment{-1105, false}));
    // Regular cuts and one of uneven sizes, one of them longer than many analyses.
    for (const auto& blocks : std::vector<std::vector<int>>{{37}, {480}, {1021}, {4096, 1, 700, 20000}})
    {
        const std::vector<Reading> readings = run(blocks);
        ASSERT_EQ(readings.size(), reference.size());
        for (size_t i = 0; i < readings.size(); ++i)
        {
            EXPECT_EQ(readings[i].alignment, reference[i].alignment) << "analysis " << i;
            // Compared byte for byte, so a NaN equals a NaN and 0 and -0 are told apart, which
            // comparing the floats themselves would not do.
            EXPECT_EQ(std::memcmp(&readings[i].gain, &reference[i].gain, sizeof(float)), 0)
                << "analysis " << i;
            EXPECT_EQ(std::memcmp(&readings[i].null, &reference[i].null, sizeof(float)), 0)
                << "analysis " << i;
        }
    }
}
} // namespace
