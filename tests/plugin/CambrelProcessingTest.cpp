/*
 * Exercises the processor's A/B switcher: four input channels carry source A on 0 and 1 and source
 * B on 2 and 3, and output channels 0 and 1 become A times its gain plus B times its gain, with
 * the level parameter scaling whichever source is chosen. Switching sources, and the start after
 * prepareToPlay, ramp the gains linearly over 50 ms, a step count taken from the sample rate,
 * while blocks processed before any prepare apply their gains at once. Outputs are compared with
 * constant or generated inputs, often bit for bit, and one test checks the order and texts of the
 * five registered parameters.
 */
#include "CambrelAudioProcessor.h"
#include "processor/LinearRamp.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int rampSamples = 2400; // 50 ms at 48 kHz

/** Four channels of constant signals: A = (0.5, 0.25), B = (0.8, -0.4). */
juce::AudioBuffer<float> constantBlock(int numSamples)
{
    // Each channel holds one constant, so any output sample shows the mix gains directly; on the
    // left, for example, it is 0.5 * gainA + 0.8 * gainB.
    juce::AudioBuffer<float> buffer(4, numSamples);
    const float levels[] = {0.5f, 0.25f, 0.8f, -0.4f};
    for (int channel = 0; channel < 4; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), levels[channel], numSamples);
    return buffer;
}

struct CambrelFixture : ::testing::Test
{
    CambrelAudioProcessor processor;
    juce::MidiBuffer midi;

    // Both accessors dereference getParameter's result directly, so the uid must be registered.
    tarvo::Parameter& ab() { return *processor.getParameter(juce::String("ab")); }
    tarvo::Parameter& level() { return *processor.getParameter(juce::String("level")); }

    // The buffer is taken by value and returned after in-place processing, which leaves the
    // caller's input intact for comparison.
    juce::AudioBuffer<float> process(juce::AudioBuffer<float> buffer)
    {
        processor.processBlock(buffer, midi);
        return buffer;
    }

    /** Prepares and runs long enough for the start-up fade to finish. */
    void prepareAndSettle()
    {
        processor.prepareToPlay(sampleRate, 512);
        // The block is 2410 samples, ten past the 2400-step start-up fade, so later blocks start
        // at steady gains.
        process(constantBlock(rampSamples + 10));
    }
};

TEST_F(CambrelFixture, RegistersAbLevelMatchAlignAndDeltaInThatOrder)
{
    const auto& params = processor.getPluginParameters();
    ASSERT_EQ(params.size(), 5);
    EXPECT_EQ(params[0]->getUid(), "ab");
    EXPECT_EQ(params[0]->getName(100), "A / B");
    EXPECT_EQ(params[0]->getShortName(), "A / B");
    EXPECT_EQ(params[0]->getLabel(), "");
    // One step makes a two-position switch, and the text of its default position is A.
    EXPECT_EQ(params[0]->getNumSteps(), 1);
    EXPECT_EQ(params[0]->getUserValueText(), "A");
    EXPECT_EQ(params[1]->getUid(), "level");
    EXPECT_EQ(params[1]->getName(100), "Level");
    EXPECT_EQ(params[1]->getLabel(), "dB");
    EXPECT_EQ(params[1]->getUserRange().start, -100.0f);
    EXPECT_EQ(params[1]->getUserRange().end, 6.0f);
    EXPECT_EQ(params[1]->getUserRange().skew, 5.0f);
    EXPECT_EQ(params[1]->getUserValue(), 0.0f);
    EXPECT_EQ(params[2]->getUid(), "match");
    EXPECT_EQ(params[2]->getName(100), "Match");
    EXPECT_EQ(params[2]->getNumSteps(), 1);
    EXPECT_TRUE(params[2]->isOnOff());
    EXPECT_EQ(params[2]->getUserValueText(), "Off");
    // Two-state switches after the others, off at first; Δ goes by "Delta" where only ASCII shows.
    const struct
    {
        int index;
        const char* uid;
        juce::String name;
        const char* shortName;
    } switches[] = {{3, "align", "Align", ""}, {4, "delta", juce::String::fromUTF8("\xce\x94"), "Delta"}};
    for (const auto& s : switches)
    {
        const auto& p = *params[s.index];
        EXPECT_EQ(p.getUid(), s.uid);
        EXPECT_EQ(p.getName(100), s.name);
        // An empty expected short name skips this check, so Align's short name goes untested.
        if (*s.shortName != 0)
        {
            EXPECT_EQ(p.getShortName(), s.shortName);
        }
        EXPECT_TRUE(p.isOnOff());
        EXPECT_EQ(p.getNumSteps(), 1);
        EXPECT_EQ(p.getUserValueText(), "Off");
        EXPECT_EQ(p.getUserValue(), 0.0f);
    }
    // The host-facing list holds the same five parameters.
    EXPECT_EQ(processor.getParameters().size(), 5);
}

TEST_F(CambrelFixture, SteadyAAtZeroDecibelsPassesABitExactlyAndBlocksB)
{
    prepareAndSettle();
    auto in = constantBlock(512);
    // A varied signal, so exactness is not an accident of constants.
    for (int i = 0; i < 512; ++i)
    {
        in.setSample(0, i, std::sin(0.01f * static_cast<float>(i)));
        in.setSample(1, i, 0.3f * std::cos(0.02f * static_cast<float>(i)));
    }
    const auto out = process(in);
    for (int i = 0; i < 512; ++i)
    {
        // This is ASSERT_EQ, not NEAR: at 0 dB with A settled, the output must equal the input
        // sample for sample while B's constants add exactly nothing.
        ASSERT_EQ(out.getSample(0, i), in.getSample(0, i)) << i;
        ASSERT_EQ(out.getSample(1, i), in.getSample(1, i)) << i;
    }
}

struct LevelCase
{
    float decibels;
    float expectedGain;
};

class CambrelLevel : public CambrelFixture, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(CambrelLevel, ScalesTheChosenSignal)
{
    // Level is set before prepareAndSettle, so the fade-in already heads for this gain.
    level().setUserValue(GetParam().decibels);
    prepareAndSettle();
    const auto out = process(constantBlock(64));
    // Sample 63 comes well after the fade. At 6 dB, for example, the gain is 10^(6/20) ≈ 1.9953,
    // so the left channel reads about 0.998.
    EXPECT_NEAR(out.getSample(0, 63), 0.5f * GetParam().expectedGain, 1e-4f);
    EXPECT_NEAR(out.getSample(1, 63), 0.25f * GetParam().expectedGain, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Levels, CambrelLevel,
                         ::testing::Values(LevelCase{-100.0f, 0.0f}, LevelCase{6.0f, 1.9952623f},
                                           LevelCase{-6.0f, 0.5011872f}, LevelCase{0.0f, 1.0f}));

TEST_F(CambrelFixture, MinusHundredDecibelsIsExactSilence)
{
    level().setUserValue(-100.0f);
    prepareAndSettle();
    const auto out = process(constantBlock(64));
    // The result must be exact zero. A gain of 10^(-100/20) = 1e-5 would leave 5e-6 on the left
    // channel and fail, so -100 dB has to mean silence.
    EXPECT_EQ(out.getMagnitude(0, 0, 64), 0.0f);
    EXPECT_EQ(out.getMagnitude(1, 0, 64), 0.0f);
}

TEST_F(CambrelFixture, SwitchFromAToBRampsLinearlyOverFiftyMilliseconds)
{
    prepareAndSettle();
    ab().setUserValue(1.0f);

    // Processed in uneven blocks: the ramp must not care.
    std::vector<float> left;
    // The block sizes total 5105 samples, which covers the 2400-step ramp and plenty after it.
    for (const int blockSize : {1, 7, 1000, 4097})
    {
        const auto out = process(constantBlock(blockSize));
        for (int i = 0; i < blockSize; ++i)
            left.push_back(out.getSample(0, i));
    }

    for (int i = 0; i < rampSamples - 1; ++i)
    {
        // t starts at 1/2400 because the first sample after the switch is already one step into
        // the ramp; sample 1199 sits at t = 0.5, giving 0.65.
        const float t = static_cast<float>(i + 1) / rampSamples;
        ASSERT_NEAR(left[static_cast<size_t>(i)], 0.5f * (1.0f - t) + 0.8f * t, 2e-6f) << i;
    }
    // The 2400th sample after the switch and all later ones carry only B.
    for (size_t i = rampSamples - 1; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.8f) << i;
}

TEST_F(CambrelFixture, DuringASwitchEverySampleIsTheRampsGainsTimesTheInputsBitForBit)
{
    // Level -6 dB; blocks of uneven lengths start the passes at every offset into the ramp.
    level().setUserValue(-6.0f);
    prepareAndSettle();
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    // These are reference ramps of the same 50 ms length: A falls from the -6 dB gain to 0, while
    // B heads for the -6 dB gain.
    tarvo::LinearRamp gainA, gainB;
    gainA.reset(sampleRate, 0.05);
    gainB.reset(sampleRate, 0.05);
    gainA.setCurrentAndTargetValue(gain);
    gainA.setTargetValue(0.0f);
    gainB.setTargetValue(gain);

    ab().setUserValue(1.0f);
    int t = 0;
    // The sizes total 2613 samples, past the 2400-step ramp, and their running sums put block
    // starts at many different points within it.
    for (const int blockSize : {1, 3, 7, 13, 64, 501, 1024, 1000})
    {
        juce::AudioBuffer<float> in(4, blockSize);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < blockSize; ++i)
                in.setSample(
                    c, i, std::sin(0.013f * static_cast<float>((t + i) * (c + 1)) + static_cast<float>(c)));
        const auto out = process(in);
        for (int i = 0; i < blockSize; ++i, ++t)
        {
            const auto a = gainA.getNextValue();
            const auto b = gainB.getNextValue();
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(out.getSample(c, i), in.getSample(c, i) * a + b * in.getSample(c + 2, i))
                    << "channel " << c << ", sample " << t << " of the ramp";
        }
    }
}

TEST_F(CambrelFixture, NewTargetDuringARampStartsAFullRampFromWhereItIs)
{
    prepareAndSettle();
    ab().setUserValue(1.0f);
    // After 1200 of 2400 steps both weights are 0.5, so the output is 0.5 * 0.5 + 0.8 * 0.5 =
    // 0.65.
    auto out = process(constantBlock(1200)); // halfway
    const float halfway = out.getSample(0, 1199);
    EXPECT_NEAR(halfway, 0.5f * 0.5f + 0.8f * 0.5f, 1e-5f);

    ab().setUserValue(0.0f);
    out = process(constantBlock(rampSamples));
    // Switching back starts a full 2400-step ramp from 0.65 rather than finishing in 1200. Halfway
    // through, B's weight is 0.5 * 0.5 = 0.25, so the output is 0.5 * 0.75 + 0.8 * 0.25 = 0.575.
    EXPECT_NEAR(out.getSample(0, rampSamples / 2 - 1), 0.5f * 0.75f + 0.8f * 0.25f, 1e-5f);
    EXPECT_EQ(out.getSample(0, rampSamples - 1), 0.5f);
}

TEST_F(CambrelFixture, BlockBeforeAnyPrepareAppliesGainsAtOnce)
{
    level().setUserValue(-6.0f);
    ab().setUserValue(1.0f);
    // Without a prepare there is no ramp, so the very first sample already shows B at -6 dB.
    const auto out = process(constantBlock(8));
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(out.getSample(0, i), 0.8f * gain);
        EXPECT_FLOAT_EQ(out.getSample(1, i), -0.4f * gain);
    }
}

TEST_F(CambrelFixture, FirstBlockAfterPrepareFadesInFromSilence)
{
    processor.prepareToPlay(sampleRate, 512);
    const auto out = process(constantBlock(rampSamples + 100));
    // The fade starts one step above zero: sample 0 is 0.5 * 1/2400, and sample 1199 is 0.5 * 0.5
    // = 0.25.
    EXPECT_NEAR(out.getSample(0, 0), 0.5f / rampSamples, 1e-6f);
    EXPECT_NEAR(out.getSample(0, rampSamples / 2 - 1), 0.25f, 1e-5f);
    EXPECT_EQ(out.getSample(0, rampSamples - 1), 0.5f);
    EXPECT_EQ(out.getSample(0, rampSamples + 50), 0.5f);
}

TEST_F(CambrelFixture, RampLengthFollowsTheSampleRate)
{
    processor.prepareToPlay(44100.0, 512);
    const auto out = process(constantBlock(2300));
    // Sample 2203 is still one step short of the end of the 2205-step fade.
    EXPECT_LT(out.getSample(0, 2203), 0.5f);
    EXPECT_EQ(out.getSample(0, 2204), 0.5f); // floor(0.05 * 44100) = 2205 steps
}

TEST_F(CambrelFixture, HostValueNearOneSelectsB)
{
    prepareAndSettle();
    // 0.7 is a normalized host value, and the one-step switch snaps it to 1, which selects B.
    ab().setValue(0.7f);
    EXPECT_EQ(ab().getUserValue(), 1.0f);
    // A full ramp is processed first so that the next block is steady B.
    process(constantBlock(rampSamples));
    const auto out = process(constantBlock(16));
    EXPECT_EQ(out.getSample(0, 15), 0.8f);
    EXPECT_EQ(out.getSample(1, 15), -0.4f);
}

TEST_F(CambrelFixture, LeavesTheBChannelsUntouched)
{
    prepareAndSettle();
    const auto out = process(constantBlock(32));
    // Only output channels 0 and 1 are written; B's inputs on 2 and 3 come back as they went in.
    EXPECT_EQ(out.getSample(2, 31), 0.8f);
    EXPECT_EQ(out.getSample(3, 31), -0.4f);
}
} // namespace
