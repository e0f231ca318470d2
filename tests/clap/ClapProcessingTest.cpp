// The A/B signal path through the CLAP plug-in's entry record: identity, the
// 50 ms ramps, the level, value events at their sample offsets, B through the
// side-chain port and through the four-channel configuration, and the same
// samples as the VST 2 plug-in gives.

#include "ClapHost.h"

#include <juce_audio_basics/juce_audio_basics.h>

using cambrel::test::fourChannels;
using cambrel::test::loadClap;
using cambrel::test::loadVst2;
using cambrel::test::renderClap;
using cambrel::test::renderVst2;
using cambrel::test::TimedChange;
namespace ParamId = cambrel::test::ParamId;

namespace
{
// The ramp length every expectation below assumes; it matches only because each test here
// activates at 48 kHz.
constexpr int rampSamples = 2400; // 50 ms at 48 kHz

// Copies each channel from sample `from` to its end, so a comparison can skip the fade-in; `from`
// must not exceed any channel's length.
std::vector<std::vector<float>> tail(const std::vector<std::vector<float>>& channels, int from)
{
    std::vector<std::vector<float>> rest;
    for (const auto& channel : channels)
        rest.emplace_back(channel.begin() + from, channel.end());
    return rest;
}

TEST(ClapProcessing, FadesInThenPassesABitExactlyAndASwitchEventRampsToBFromItsOffset)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin && plugin->activate(48000.0, 512));
    const auto signal = fourChannels(12000);
    // The switch lands 100 samples into the block that starts at 5120.
    constexpr int switchAt = 5220;
    const auto out = renderClap(*plugin, signal, 512, {{switchAt, ParamId::ab, 1.0}});

    // The fade-in's gain starts at 1/2400, not 0, and climbs by 1/2400 per sample, so sample 1199
    // plays at 1200/2400 = 0.5.
    EXPECT_NEAR(out[0][0], signal[0][0] / rampSamples, 1e-7f);
    EXPECT_NEAR(out[0][1199], signal[0][1199] * 0.5f, 1e-6f);
    // Channels 0 and 1 of the four-channel signal are A and channels 2 and 3 are B; between the
    // fade's end and the switch, A must pass unchanged.
    for (int i = rampSamples; i < switchAt; ++i)
    {
        ASSERT_EQ(out[0][size_t(i)], signal[0][size_t(i)]) << i;
        ASSERT_EQ(out[1][size_t(i)], signal[1][size_t(i)]) << i;
    }
    // The weight on B is (i + 1) / 2400, so the switch's own sample already holds 1/2400 of B; the
    // loop checks up to t = 2399/2400, and the next sample is pure B.
    for (int i = 0; i < rampSamples - 1; ++i)
    {
        const auto s = size_t(switchAt + i);
        const float t = static_cast<float>(i + 1) / rampSamples;
        ASSERT_NEAR(out[0][s], signal[0][s] * (1.0f - t) + t * signal[2][s], 1e-6f) << i;
    }
    // From switchAt + 2399 on, the ramp is complete and both outputs equal B's channels exactly.
    for (int i = switchAt + rampSamples - 1; i < 12000; ++i)
    {
        ASSERT_EQ(out[0][size_t(i)], signal[2][size_t(i)]) << i;
        ASSERT_EQ(out[1][size_t(i)], signal[3][size_t(i)]) << i;
    }
}

TEST(ClapProcessing, TheLevelScalesWhatPlaysByItsGainInDecibels)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    // textToValue turns the displayed "-6" into the parameter's normalized value, which a flush
    // sets before activation.
    const auto minusSix = plugin->textToValue(ParamId::level, "-6");
    ASSERT_TRUE(minusSix);
    plugin->flush({{0, ParamId::level, *minusSix}});
    ASSERT_TRUE(plugin->activate(48000.0, 512));
    const auto signal = fourChannels(6000);
    const auto out = renderClap(*plugin, signal, 512);
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    // Compared exactly, not within a tolerance: after the fade-in, each sample must be the input
    // times the same float gain that juce computes for -6 dB.
    for (int i = rampSamples; i < 6000; ++i)
        ASSERT_EQ(out[1][size_t(i)], signal[1][size_t(i)] * gain) << i;
}

/** A host's automation: switches and level moves at frames that fall inside blocks, at their edges and on one
 * frame together. */
const std::vector<TimedChange> automation{
    {0, ParamId::level, 0.9}, {700, ParamId::ab, 1.0},     {1024, ParamId::level, 0.6},
    {1500, ParamId::ab, 0.0}, {1500, ParamId::level, 1.0}, {4001, ParamId::ab, 1.0},
    {4002, ParamId::ab, 0.0}, {9000, ParamId::delta, 1.0}, {11111, ParamId::delta, 0.0}};

// One way to drive the CLAP plug-in: the block size each process call gets, against the maximum
// announced on activation.
struct BlockCase
{
    int blockSize;
    int announced; // the largest block the host announced on activation
};

class ClapAgainstVst2 : public ::testing::TestWithParam<BlockCase>
{
};

// The VST 2 plug-in in 512-sample blocks is the reference; the CLAP plug-in must match it bit for
// bit on both outputs, so splitting blocks at event frames must not change a sample.
TEST_P(ClapAgainstVst2, GivesTheVst2PluginsSamplesForTheSameAutomation)
{
    const auto signal = fourChannels(16000);
    auto vst2 = loadVst2(512);
    ASSERT_TRUE(vst2 && vst2->resume());
    const auto expected = renderVst2(*vst2, signal, 512, automation);

    auto plugin = loadClap();
    ASSERT_TRUE(plugin && plugin->activate(48000.0, static_cast<uint32_t>(GetParam().announced)));
    const auto out = renderClap(*plugin, signal, GetParam().blockSize, automation);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < expected[c].size(); ++i)
            ASSERT_EQ(out[c][i], expected[c][i]) << c << " " << i;
}

// Blocks equal to the announced maximum, single frames, 333 frames (so events and block edges fall
// at other places), and a larger and a smaller maximum.
INSTANTIATE_TEST_SUITE_P(Blocks, ClapAgainstVst2,
                         ::testing::Values(BlockCase{512, 512}, BlockCase{1, 512}, BlockCase{333, 512},
                                           BlockCase{4096, 4096}, BlockCase{100, 100}));

/** Runs one block with the given buffers as the host's: inputs per channel over the ports, outputs. */
void processBlock(cambrel::test::HostedPlugin& plugin, std::vector<float*> ins, std::vector<float*> outs,
                  uint32_t frames)
{
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // failure here.
    ASSERT_EQ(plugin.process(ins.data(), outs.data(), frames),
              tarvo::clap::ProcessResult::continueProcessing);
}

TEST(ClapProcessing, InPlaceAndAliasedOutputsGiveTheSameSamplesAsSeparateOnes)
{
    const auto signal = fourChannels(4096);
    // Renders 4096 samples in eight 512-frame blocks, with B at level 0.8, through one output
    // layout, and returns both outputs joined block after block.
    const auto render = [&signal](int layout)
    {
        auto plugin = loadClap();
        plugin->flush({{0, ParamId::ab, 1.0}, {0, ParamId::level, 0.8}});
        EXPECT_TRUE(plugin->activate(48000.0, 512));
        std::vector<std::vector<float>> result(2);
        for (int offset = 0; offset < 4096; offset += 512)
        {
            // Fresh copies for each block, so a layout that overwrites its inputs cannot change a
            // later block's input.
            std::vector<std::vector<float>> work;
            for (const auto& channel : signal)
                work.emplace_back(channel.begin() + offset, channel.begin() + offset + 512);
            std::vector<float> left(512), right(512);
            std::vector<float*> ins{work[0].data(), work[1].data(), work[2].data(), work[3].data()};
            // 0: separate; 1: in place over A; 2: over B, crossed; 3: both outputs one buffer (left read
            // back).
            std::vector<float*> outs = layout == 0   ? std::vector<float*>{left.data(), right.data()}
                                       : layout == 1 ? std::vector<float*>{work[0].data(), work[1].data()}
                                       : layout == 2 ? std::vector<float*>{work[3].data(), work[2].data()}
                                                     : std::vector<float*>{left.data(), left.data()};
            processBlock(*plugin, ins, outs, 512);
            // The outputs are read after processing; in layout 3 both pointers name one buffer,
            // which holds the channel written last.
            result[0].insert(result[0].end(), outs[0], outs[0] + 512);
            result[1].insert(result[1].end(), outs[1], outs[1] + 512);
        }
        return result;
    };
    const auto separate = render(0);
    EXPECT_EQ(render(1), separate);
    EXPECT_EQ(render(2), separate);
    // Layout 3 is compared on its right channel only, since the shared buffer ends up holding the
    // right output.
    EXPECT_EQ(render(3)[1], separate[1]); // the right output was written last
}

TEST(ClapProcessing, BThroughTheSideChainPortOrTheFourChannelInputAndSilentWhereAHostPassesOnlyTheMainPort)
{
    const auto signal = fourChannels(6000);
    // Plays B through port configuration `config`, with the host handing over buffers for
    // `portsPassed` input ports; every setup must still report four input channels, and the result
    // skips the fade-in.
    const auto playB = [&signal](int config, uint32_t portsPassed)
    {
        auto plugin = loadClap();
        EXPECT_TRUE(plugin->selectPortConfig(static_cast<tarvo::clap::Id>(config)));
        plugin->flush({{0, ParamId::ab, 1.0}});
        plugin->passInputPorts(portsPassed);
        EXPECT_TRUE(plugin->activate(48000.0, 512));
        EXPECT_EQ(plugin->inputChannelCount(), 4u);
        return tail(renderClap(*plugin, signal, 512), rampSamples);
    };
    const auto b = tail(std::vector<std::vector<float>>{signal[2], signal[3]}, rampSamples);
    // Configuration 0 with both ports takes B from the side-chain port; configuration 1 with its
    // single port takes B as channels 2 and 3 of one four-channel input.
    EXPECT_EQ(playB(0, 2), b);
    EXPECT_EQ(playB(1, 1), b);

    // Qtractor's way: one buffer list for the main port alone. B is silence.
    const auto alone = playB(0, 1);
    // Under configuration 0 with only the main port, there is no B input, so every sample, fade-in
    // included, must be silence.
    for (const auto& channel : alone)
        for (const auto sample : channel)
            ASSERT_EQ(sample, 0.0f);
}

TEST(ClapProcessing, AHostThatPassesOnlyTheMainPortHearsAAtItsLevel)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    plugin->passInputPorts(1);
    ASSERT_TRUE(plugin->activate(48000.0, 512));
    const auto signal = fourChannels(4000);
    const auto out = renderClap(*plugin, signal, 512);
    // With A selected and no side-chain buffers, the output after the fade is A exactly, at the
    // default level.
    for (int i = rampSamples; i < 4000; ++i)
        ASSERT_EQ(out[0][size_t(i)], signal[0][size_t(i)]) << i;
}

TEST(ClapProcessing, RefusesToProcessWhileInactiveOrWithoutOutputs)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    const auto* raw = plugin->raw();
    // A zeroed process record: 64 frames but no buffers or events.
    tarvo::clap::Process block{};
    block.framesCount = 64;
    // An instance that is not active refuses to process.
    EXPECT_EQ(raw->process(raw, &block), tarvo::clap::ProcessResult::error);
    ASSERT_TRUE(plugin->activate(48000.0, 512));
    ASSERT_TRUE(raw->startProcessing(raw));
    // Even active and processing, a block with no outputs is refused, and so is a null record;
    // stopProcessing then pairs the startProcessing call.
    EXPECT_EQ(raw->process(raw, &block), tarvo::clap::ProcessResult::error);
    EXPECT_EQ(raw->process(raw, nullptr), tarvo::clap::ProcessResult::error);
    raw->stopProcessing(raw);
}
} // namespace
