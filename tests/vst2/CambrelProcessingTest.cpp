// The A/B signal path driven through the plug-in's entry point.

#include "CambrelHost.h"

using cambrel::test::FourChannelSignal;
using cambrel::test::loadCambrel;
using cambrel::test::processRaw;

namespace
{
// The A/B crossfade and the start-up fade both last 2400 samples, which is 50 ms at 48 kHz.
constexpr int rampSamples = 2400;

TEST(CambrelThroughHost, SteadyAPassesBitExactlyAndSwitchRampsToB)
{
    auto effect = loadCambrel(48000.0, 512);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());

    // Settle the start-up fade, then check A passes exactly.
    const FourChannelSignal settle(rampSamples + 512);
    // 2912 samples in 512-sample blocks, more than the 2400-sample fade, so the fade is finished
    // before exact comparison starts.
    processRaw(*effect, settle, {512}, false);
    const FourChannelSignal signal(4096);
    // The measured signal starts again at sample 0 of a new FourChannelSignal.
    auto out = processRaw(*effect, signal, {512}, false);
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(out[0][static_cast<size_t>(i)], signal.sample(0, i)) << i;
        ASSERT_EQ(out[1][static_cast<size_t>(i)], signal.sample(1, i)) << i;
    }

    // Switch to B: a linear crossfade over 2400 samples, then B alone.
    effect->setParameter(0, 1.0f);
    out = processRaw(*effect, signal, {512}, false);
    for (int i = 0; i < rampSamples - 1; ++i)
    {
        // The crossfade weight is t = (i + 1) / 2400, so at i = 1199 t is 0.5, and at i = 2399 it
        // would reach 1, where the loop below expects pure B.
        const float t = static_cast<float>(i + 1) / rampSamples;
        const float expected = signal.sample(0, i) * (1.0f - t) + t * signal.sample(2, i);
        ASSERT_NEAR(out[0][static_cast<size_t>(i)], expected, 1e-6f) << i;
    }
    for (int i = rampSamples - 1; i < 4096; ++i)
    {
        ASSERT_EQ(out[0][static_cast<size_t>(i)], signal.sample(2, i)) << i;
        ASSERT_EQ(out[1][static_cast<size_t>(i)], signal.sample(3, i)) << i;
    }
}

TEST(CambrelThroughHost, BlockBeforeResumeAppliesGainsAtOnce)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    // No resume() is called here, so a level of -100 dB must silence every sample exactly from the
    // first one, with no ramp from an earlier gain.
    ASSERT_TRUE(effect->setParameterFromText(1, "-100"));
    const FourChannelSignal signal(64);
    const auto out = processRaw(*effect, signal, {64}, false);
    for (const auto v : out[0])
        ASSERT_EQ(v, 0.0f);
}

TEST(CambrelThroughHost, FirstBlockAfterResumeFadesInOverFiftyMilliseconds)
{
    auto effect = loadCambrel(48000.0, 512);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    const FourChannelSignal signal(3000);
    const auto out = processRaw(*effect, signal, {512}, false);
    // The start-up fade follows the same (i + 1) / 2400 rule: sample 0 is scaled by 1/2400, sample
    // 1199 by 0.5, and sample 2399 passes unchanged.
    EXPECT_NEAR(out[0][0], signal.sample(0, 0) / rampSamples, 1e-7f);
    EXPECT_NEAR(out[0][1199], signal.sample(0, 1199) * 0.5f, 1e-6f);
    EXPECT_EQ(out[0][2399], signal.sample(0, 2399));
}

/** Block sizes and buffer layouts that must not change a single sample. */
struct LayoutCase
{
    std::vector<int> blockSizes;
    bool inPlace;
};

class CambrelBlockLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(CambrelBlockLayout, GivesTheSameSamplesAsPlain512Blocks)
{
    const FourChannelSignal signal(20000);
    // Each render loads a fresh effect, so the reference and the candidate start from the same
    // state.
    const auto render = [&](const std::vector<int>& sizes, bool inPlace)
    {
        auto effect = loadCambrel(48000.0, 512);
        EXPECT_TRUE(effect->resume());
        // Automation at fixed points in time, independent of the block size.
        std::vector<std::vector<float>> all(2);
        // Each pair gives a start sample and an A / B value, so the segments are [0,3000),
        // [3000,9001), [9001,15000) and [15000,20000); processRaw restarts its block cycle in each
        // segment, so the changes land on the same sample whatever the block sizes.
        const std::pair<int, float> changes[] = {{0, 0.0f}, {3000, 1.0f}, {9001, 0.0f}, {15000, 1.0f}};
        for (size_t k = 0; k < 4; ++k)
        {
            effect->setParameter(0, changes[k].second);
            // Only the third segment also moves the level, to a normalized 0.5.
            if (k == 2)
                effect->setParameter(1, 0.5f);
            const int start = changes[k].first;
            const int end = k + 1 < 4 ? changes[k + 1].first : 20000;
            // The part starts empty and is then filled with a slice of the whole signal, so each
            // segment carries the signal's own samples rather than one regenerated from time 0.
            FourChannelSignal part(0);
            for (int c = 0; c < 4; ++c)
                part.channels[static_cast<size_t>(c)].assign(
                    signal.channels[static_cast<size_t>(c)].begin() + start,
                    signal.channels[static_cast<size_t>(c)].begin() + end);
            const auto out = processRaw(*effect, part, sizes, inPlace);
            for (int c = 0; c < 2; ++c)
                all[static_cast<size_t>(c)].insert(all[static_cast<size_t>(c)].end(),
                                                   out[static_cast<size_t>(c)].begin(),
                                                   out[static_cast<size_t>(c)].end());
        }
        return all;
    };

    const auto reference = render({512}, false);
    // The reference is always plain 512-sample blocks in separate buffers; the candidate must
    // match it sample for sample on both channels.
    const auto candidate = render(GetParam().blockSizes, GetParam().inPlace);
    ASSERT_EQ(candidate[0].size(), reference[0].size());
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < reference[0].size(); ++i)
            ASSERT_EQ(candidate[static_cast<size_t>(c)][i], reference[static_cast<size_t>(c)][i])
                << c << " " << i;
}

// The cases cover single-sample blocks, an odd size, a size above the announced 512, in-place 512,
// and an in-place cycle of mixed sizes.
INSTANTIATE_TEST_SUITE_P(Layouts, CambrelBlockLayout,
                         ::testing::Values(LayoutCase{{1}, false}, LayoutCase{{7}, false},
                                           LayoutCase{{4097}, false}, // larger than announced
                                           LayoutCase{{512}, true}, LayoutCase{{7, 4097, 1}, true}));
} // namespace
