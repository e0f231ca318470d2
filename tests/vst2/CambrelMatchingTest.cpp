// Loudness matching through the plug-in's entry point, rendered offline as a
// host bounces: B reaches the output at A's loudness as the reference library
// measures it, the same render twice gives the same samples, and with
// matching off the output is B itself.

#include "CambrelHost.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <random>

using cambrel::test::loadCambrel;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int seconds = 12;
constexpr int total = seconds * static_cast<int>(sampleRate);

/** A dark noise (A) and a bright noise (B) of equal RMS: their loudness differs by several LU. */
std::vector<std::vector<float>> darkAndBrightNoise()
{
    std::minstd_rand random(11);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<std::vector<float>> channels(4, std::vector<float>(total));
    for (int c = 0; c < 2; ++c)
    {
        float dark = 0.0f, previous = 0.0f;
        for (int i = 0; i < total; ++i)
        {
            dark = 0.97f * dark + 0.03f * white(random);
            channels[static_cast<size_t>(c)][static_cast<size_t>(i)] = dark;
            const auto w = white(random);
            channels[static_cast<size_t>(c) + 2][static_cast<size_t>(i)] = w - previous;
            previous = w;
        }
    }
    for (auto& channel : channels)
    {
        double sum = 0.0;
        for (auto v : channel)
            sum += static_cast<double>(v) * static_cast<double>(v);
        const auto scale = static_cast<float>(0.1 / std::sqrt(sum / total));
        for (auto& v : channel)
            v *= scale;
    }
    return channels;
}

/** The integrated loudness of a stereo pair from a frame on, by libebur128. */
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right, int from = 0)
{
    auto* state = ebur128_init(2, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
    std::vector<float> interleaved;
    for (size_t i = static_cast<size_t>(from); i < left.size(); ++i)
    {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    ebur128_add_frames_float(state, interleaved.data(), interleaved.size() / 2);
    double loudness = 0.0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

/** Renders the signal through a fresh Cambrel offline with "ab" on B and "match" as given. */
std::vector<std::vector<float>> renderOffline(const std::vector<std::vector<float>>& in, bool match)
{
    auto effect = loadCambrel(sampleRate, blockSize);
    if (effect == nullptr)
        return {};
    effect->setParameter(0, 1.0f);
    effect->setParameter(2, match ? 1.0f : 0.0f);
    EXPECT_TRUE(effect->resume());
    effect->setOfflineRendering(true);
    std::vector<std::vector<float>> out(2, std::vector<float>(total));
    for (int offset = 0; offset < total; offset += blockSize)
    {
        const int n = std::min(blockSize, total - offset);
        const float* ins[4];
        float* outs[2];
        for (size_t c = 0; c < 4; ++c)
            ins[c] = in[c].data() + offset;
        for (size_t c = 0; c < 2; ++c)
            outs[c] = out[c].data() + offset;
        effect->process(ins, 4, outs, 2, n);
    }
    return out;
}

TEST(CambrelMatching, AfterThreeSecondsBPlaysAtTheLoudnessOfAAsTheReferenceLibraryMeasuresIt)
{
    const auto in = darkAndBrightNoise();
    const auto loudnessA = integratedLoudness(in[0], in[1]);
    const auto loudnessB = integratedLoudness(in[2], in[3]);
    ASSERT_GT(std::abs(loudnessA - loudnessB), 3.0)
        << "the sources must differ for the test to mean anything";

    const auto out = renderOffline(in, true);
    ASSERT_EQ(out.size(), 2u);
    const auto threeSeconds = static_cast<int>(3 * sampleRate);
    const auto outputTrimmed = integratedLoudness(out[0], out[1], threeSeconds);
    const auto bThen = integratedLoudness(in[2], in[3], threeSeconds);
    const auto aThen = integratedLoudness(in[0], in[1], threeSeconds);
    EXPECT_NEAR(outputTrimmed - bThen, loudnessA - loudnessB, 0.2);
    EXPECT_NEAR(outputTrimmed, aThen, 0.2);
}

TEST(CambrelMatching, TheSameOfflineRenderTwiceGivesTheSameSamples)
{
    const auto in = darkAndBrightNoise();
    const auto first = renderOffline(in, true);
    const auto second = renderOffline(in, true);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first == second);
}

TEST(CambrelMatching, OffTheOutputIsBItself)
{
    const auto in = darkAndBrightNoise();
    const auto out = renderOffline(in, false);
    ASSERT_EQ(out.size(), 2u);
    // From the end of the start-up fade on.
    for (size_t i = 2400; i < static_cast<size_t>(total); ++i)
    {
        ASSERT_EQ(out[0][i], in[2][i]) << i;
        ASSERT_EQ(out[1][i], in[3][i]) << i;
    }
}
} // namespace
