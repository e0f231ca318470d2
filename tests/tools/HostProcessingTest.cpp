/*
 * Drives HostedEffect::process against the AB fixture with four ramped inputs and two outputs.
 * Process must refuse while suspended and still zero the outputs. Long requests must be split into
 * pieces no longer than the block size as samplePosition advances. Separate and in-place layouts
 * must agree without altering the caller's inputs. Missing inputs must read as silence and extra
 * outputs be zeroed. Rate and block changes must suspend around themselves. Pending channel
 * changes must block processing until the next resume. Zero frames must call nothing.
 */
#include "LoadFixture.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace tarvo::vst2host
{
namespace
{
using test::askFixture;
using test::loadFixture;

/** Four input channels with a distinct ramp on each, and two outputs. */
struct Signals
{
    // Input channel c holds c + 1 + i × 1e-4, so channel 2 at frame 500 is 3.05 and every value
    // tells both channel and frame. Outputs start at -9, so anything left unwritten shows up.
    explicit Signals(int frames)
    {
        for (int c = 0; c < 4; ++c)
        {
            in[c].resize(static_cast<size_t>(frames));
            for (int i = 0; i < frames; ++i)
                in[c][static_cast<size_t>(i)] = static_cast<float>(c + 1) + static_cast<float>(i) * 1e-4f;
            inputs[c] = in[c].data();
        }
        for (int c = 0; c < 2; ++c)
        {
            out[c].assign(static_cast<size_t>(frames), -9.0f);
            outputs[c] = out[c].data();
        }
    }

    std::array<std::vector<float>, 4> in;
    std::array<std::vector<float>, 2> out;
    // Raw pointer arrays match the pointer-to-pointer form process takes.
    std::array<const float*, 4> inputs{};
    std::array<float*, 2> outputs{};
};

TEST(HostProcessing, ProcessesOnlyWhileActiveAndInTheRightOrder)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    Signals signals(100);

    // While suspended, process returns false but still writes silence over the -9 the outputs
    // started with.
    EXPECT_FALSE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 100));
    EXPECT_EQ(signals.out[0][0], 0.0f); // silent, not stale

    ASSERT_TRUE(effect->resume());
    EXPECT_TRUE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 100));
    // The first parameter's default selects A, so inputs 0 and 1 pass straight to the two outputs.
    EXPECT_FLOAT_EQ(signals.out[0][10], signals.in[0][10]);
    EXPECT_FLOAT_EQ(signals.out[1][10], signals.in[1][10]);
    effect->suspend();
    // The doubled suspend and resume must not reach the fixture in a wrong order, which the
    // violation count below confirms.
    effect->suspend(); // a second suspend sends nothing
    ASSERT_TRUE(effect->resume());
    ASSERT_TRUE(effect->resume());
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
}

TEST(HostProcessing, LongRequestsAreSplitIntoBlocksAndTheTransportAdvances)
{
    LoadOptions options;
    options.blockSize = 64;
    auto effect = loadFixture(FIXTURE_AB, options);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    // Choosing B routes inputs 2 and 3 to the outputs.
    effect->setParameter(0, 1.0f); // B

    Signals signals(1000);
    EXPECT_TRUE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 1000));
    EXPECT_EQ(askFixture(*effect, "viol"), 0); // never more than 64 frames at once
    // Frames 63 and 64 lie on either side of the first block boundary, 500 lies in the middle and
    // 999 is the last frame.
    for (int i : {0, 63, 64, 500, 999})
    {
        EXPECT_FLOAT_EQ(signals.out[0][static_cast<size_t>(i)], signals.in[2][static_cast<size_t>(i)]) << i;
        EXPECT_FLOAT_EQ(signals.out[1][static_cast<size_t>(i)], signals.in[3][static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(effect->samplePosition(), 1000.0);
    // 1000 frames in 64-frame pieces are 15 full pieces covering 960 frames plus a last piece of
    // 40 starting at 960, while samplePosition counts all 1000.
    EXPECT_EQ(askFixture(*effect, "spos"), 960); // the last piece started there
}

TEST(HostProcessing, InPlaceLayoutGivesTheSameResultAndSparesTheCallersInputs)
{
    for (auto layout : {BufferLayout::separate, BufferLayout::inPlace})
    {
        auto effect = loadFixture(FIXTURE_AB);
        ASSERT_NE(effect, nullptr);
        effect->setBufferLayout(layout);
        ASSERT_TRUE(effect->resume());
        effect->setParameter(0, 1.0f);
        // The test takes this value as -6 dB, so the outputs should be the B inputs times
        // 10^(−0.3), about 0.501.
        effect->setParameter(1, 94.0f / 106.0f); // -6 dB

        Signals signals(300);
        // A copy of input A is kept to show afterwards that neither layout wrote into the caller's
        // input buffers.
        const auto originalA = signals.in[0];
        effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 300);
        const float gain = std::pow(10.0f, -6.0f * 0.05f);
        EXPECT_NEAR(signals.out[0][299], signals.in[2][299] * gain, 1e-6f);
        EXPECT_NEAR(signals.out[1][0], signals.in[3][0] * gain, 1e-6f);
        EXPECT_EQ(signals.in[0], originalA);
    }
}

TEST(HostProcessing, MissingInputsReadSilenceAndExtraOutputsAreSilent)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    effect->setParameter(0, 1.0f); // B, which the caller does not supply

    Signals signals(50);
    std::vector<float> third(50, 7.0f);
    float* outputs[] = {signals.out[0].data(), signals.out[1].data(), third.data()};
    // Only inputs A are supplied while B is selected, so output 0 reads silence, and the third
    // output, beyond the effect's two, is overwritten from 7 to 0.
    EXPECT_TRUE(effect->process(signals.inputs.data(), 2, outputs, 3, 50));
    EXPECT_EQ(signals.out[0][25], 0.0f);
    EXPECT_EQ(third[25], 0.0f);
}

TEST(HostProcessing, RateAndBlockChangesSuspendAroundThemselves)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    effect->setSampleRate(96000.0);
    // A block of 32 is accepted while active, 0 is refused, and the effect is resumed again
    // afterwards.
    EXPECT_TRUE(effect->setBlockSize(32));
    EXPECT_FALSE(effect->setBlockSize(0));
    EXPECT_TRUE(effect->isActive());
    EXPECT_EQ(askFixture(*effect, "rate"), 96000);
    EXPECT_EQ(askFixture(*effect, "bsiz"), 32);
    // The fixture counts a rate or block change that reached it while resumed.
    EXPECT_EQ(askFixture(*effect, "viol"), 0);

    Signals signals(100);
    EXPECT_TRUE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 100));
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
    // 100 frames in 32-frame pieces start at 0, 32, 64 and 96, so the last piece started at 96.
    EXPECT_EQ(askFixture(*effect, "spos"), 96);
}

TEST(HostProcessing, ChannelCountChangesWaitForTheNextResume)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    // The fixture announces a new channel count while resumed; the host logs it as ioChanged and
    // holds it until the next resume.
    EXPECT_EQ(askFixture(*effect, "more"), 1);
    EXPECT_EQ(effect->hostEvents().eventsOfKind(HostEvent::Kind::ioChanged).size(), 1u);

    Signals signals(64);
    EXPECT_FALSE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 64));
    EXPECT_EQ(signals.out[0][0], 0.0f);
    // A position of -1 means the fixture's process was never entered, although the outputs were
    // still zeroed.
    EXPECT_EQ(askFixture(*effect, "spos"), -1); // the plug-in was not called

    effect->suspend();
    ASSERT_TRUE(effect->resume());
    EXPECT_TRUE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 64));
    EXPECT_FLOAT_EQ(signals.out[0][10], signals.in[0][10]);
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
}

TEST(HostProcessing, ZeroFramesCallNothing)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    Signals signals(1);
    EXPECT_TRUE(effect->process(signals.inputs.data(), 4, signals.outputs.data(), 2, 0));
    // Zero frames return true without entering the plug-in at all.
    EXPECT_EQ(askFixture(*effect, "spos"), -1); // never processed
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
}
} // namespace
} // namespace tarvo::vst2host
