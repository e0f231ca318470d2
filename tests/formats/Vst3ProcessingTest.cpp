// The VST3 plug-in in our VST3 host, A on its main bus and B on its
// side-chain bus, gives the VST 2 plug-in's samples for the same four
// channels, block for block, with the same parameter values set before the
// same blocks: both are the one processor, and neither wrapper may change a
// sample. The values are the host's normalised ones in both formats.

#include "CambrelVst3.h"
#include "HostedEffect.h"

#include <cmath>
#include <vector>

namespace
{
using cambrel::test::loadCambrelVst3;
using cambrel::test::normalisedLevel;
using tarvo::vst2host::HostedEffect;

constexpr int32_t blockSize = 480;

struct Change
{
    int block;
    int parameter; // 0 "ab", 1 "level", as the VST 2 plug-in numbers them
    double normalised;
};

TEST(Vst3Processing, SameSamplesAsVst2ForTheSameBlocksAndValues)
{
    auto vst3 = loadCambrelVst3(48000.0, blockSize);
    ASSERT_NE(vst3, nullptr);
    tarvo::vst2host::LoadOptions options;
    options.sampleRate = 48000.0;
    options.blockSize = blockSize;
    auto vst2 = HostedEffect::load(CAMBREL_PLUGIN_PATH, options);
    ASSERT_NE(vst2.effect, nullptr) << vst2.error;
    ASSERT_TRUE(vst2.effect->resume());
    ASSERT_TRUE(vst3->activate());
    auto* raw = vst2.effect->rawEffect();
    const int vst3Index[] = {vst3->findParameter("A / B"), vst3->findParameter("Level")};
    ASSERT_GE(vst3Index[0], 0);
    ASSERT_GE(vst3Index[1], 0);

    // A and B: two sines apart in pitch and level; a switch to B within the
    // start-up fade, a level change in the middle of the ramp, back to A, and
    // a switch that snaps (0.7 means B).
    const std::vector<Change> changes{{3, 1, normalisedLevel(-6.0)},
                                      {4, 0, 1.0},
                                      {6, 1, normalisedLevel(3.0)},
                                      {20, 0, 0.0},
                                      {31, 1, normalisedLevel(-100.0)},
                                      {33, 1, normalisedLevel(0.0)},
                                      {40, 0, 0.7}};
    constexpr int blocks = 60;
    std::vector<std::vector<float>> in(4, std::vector<float>(blockSize));
    std::vector<std::vector<float>> vst2Out(2, std::vector<float>(blockSize));
    std::vector<std::vector<float>> vst3Out(2, std::vector<float>(blockSize));
    float* vst2Ins[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    const float* vst3Ins[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* vst2Outs[] = {vst2Out[0].data(), vst2Out[1].data()};
    float* vst3Outs[] = {vst3Out[0].data(), vst3Out[1].data()};

    int64_t compared = 0;
    for (int block = 0; block < blocks; ++block)
    {
        for (const auto& change : changes)
            if (change.block == block)
            {
                raw->setParameter(raw, change.parameter, static_cast<float>(change.normalised));
                vst3->setParameter(vst3Index[change.parameter], static_cast<float>(change.normalised));
            }
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = static_cast<float>(block * blockSize + i) / 48000.0f;
                in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    (c < 2 ? 0.5f : 0.8f) * std::sin(6.2831853f * (c < 2 ? 440.0f : 660.0f) * t + 0.1f * c);
            }
        raw->processReplacing(raw, vst2Ins, vst2Outs, blockSize);
        ASSERT_TRUE(vst3->process(vst3Ins, vst3Outs, blockSize));
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < static_cast<size_t>(blockSize); ++i, ++compared)
                ASSERT_EQ(vst3Out[c][i], vst2Out[c][i])
                    << "block " << block << ", channel " << c << ", sample " << i;
    }
    EXPECT_EQ(compared, int64_t{2} * blocks * blockSize);
    // Not silence throughout: the last blocks play B at 0 dB.
    EXPECT_GT(std::abs(vst3Out[0][100]) + std::abs(vst3Out[0][200]), 0.01f);
    vst3->deactivate();
}
} // namespace
