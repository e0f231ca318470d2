// Loudness matching in the processor: off it leaves the two-parameter
// signal path untouched, its trim lives with the session (not with programs),
// and bad input never reaches the trim or the readout.

#include "CambrelAudioProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace
{
// Every test here prepares at this rate, so one 480-sample block lasts 480 / 48000 s = 10 ms.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** Noise for A (quiet) and B (10 dB louder), as in a comparison of unequal sources. */
void fillNoise(juce::AudioBuffer<float>& buffer, std::minstd_rand& random)
{
    // Each sample is drawn independently and uniformly from -1 to 1, so the scale factor alone
    // sets each channel's level.
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The buffer must have at least four channels: 0 and 1 are A scaled by 0.05, and 2 and 3 are B
    // scaled by 0.158. Since 20 * log10(0.158 / 0.05) is about 10.0 dB, that is the gap the
    // matching tests expect the trim to close.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, (c < 2 ? 0.05f : 0.158f) * noise(random));
}

// One processor, an empty MIDI buffer and a fixed-seed generator per test, so every test sees the
// same noise sequence from its first block on.
struct Matching : ::testing::Test
{
    CambrelAudioProcessor processor;
    juce::MidiBuffer midi;
    std::minstd_rand random{7};

    // Sets a parameter by uid in user units (dB for level, 0 or 1 for switches). The result of
    // getParameter is used without a null check, so the uid must name a registered parameter.
    void set(const char* uid, float userValue)
    {
        processor.getParameter(juce::String(uid))->setUserValue(userValue);
    }

    /** Runs seconds of noise offline; returns the last block's input and output. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run(double seconds)
    {
        // Both buffers are reused for every block, so only the final block's contents survive to
        // be returned.
        juce::AudioBuffer<float> in(4, blockSize), out(4, blockSize);
        // For 4.0 seconds this runs 192000 / 480 = 400 blocks; a fraction of a block rounds up to
        // a whole one.
        for (int done = 0; done < seconds * sampleRate; done += blockSize)
        {
            fillNoise(in, random);
            // The processor works in place, so the input is copied first to keep an untouched
            // reference for the assertions.
            out.makeCopyOf(in);
            processor.processBlock(out, midi);
        }
        return {in, out};
    }

    void prepareOffline()
    {
        processor.setNonRealtime(true);
        processor.prepareToPlay(sampleRate, blockSize);
    }
};

TEST_F(Matching, OffTheOutputIsTheLevelTimesTheChosenSourceBitForBit)
{
    prepareOffline();
    set("ab", 1.0f);
    set("level", -6.0f);
    // Four seconds outlast the 2400-sample start-up fade, so the last block is processed at steady
    // gains.
    const auto [in, out] = run(4.0);
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    for (int i = 0; i < blockSize; ++i)
    {
        // The expected value is built the way the mixer combines sources, A times its gain plus
        // gain times B, with A's gain at 0. The float rounding therefore matches, and ASSERT_EQ
        // can demand bit equality.
        ASSERT_EQ(out.getSample(0, i), in.getSample(0, i) * 0.0f + gain * in.getSample(2, i)) << i;
        ASSERT_EQ(out.getSample(1, i), in.getSample(1, i) * 0.0f + gain * in.getSample(3, i)) << i;
    }
    const auto readings = processor.getLoudnessReadings();
    EXPECT_FALSE(readings.matching);
    // With matching off, the trim must read exactly zero, not merely a small value.
    EXPECT_EQ(readings.trimDecibels, 0.0f);
}

TEST_F(Matching, OnItTrimsBToTheLoudnessOfA)
{
    prepareOffline();
    set("ab", 1.0f);
    set("match", 1.0f);
    const auto [in, out] = run(4.0);
    const auto readings = processor.getLoudnessReadings();
    EXPECT_TRUE(readings.matching);
    EXPECT_NEAR(readings.trimDecibels, -10.0f, 0.3f);
    const auto ratio = out.getRMSLevel(0, 0, blockSize) / in.getRMSLevel(2, 0, blockSize);
    // Level stays at its 0 dB default, so the ratio of output to B in the last block is the trim
    // alone, and it must agree with the readout to within 0.01 dB.
    EXPECT_NEAR(juce::Decibels::gainToDecibels(ratio), readings.trimDecibels, 0.01f);
}

TEST_F(Matching, TheTrimIsSavedWithTheSessionRestoredFromTheFirstBlockAndKeptOutOfPrograms)
{
    prepareOffline();
    set("ab", 1.0f);
    set("match", 1.0f);
    run(4.0);
    const auto trim = processor.getLoudnessReadings().trimDecibels;
    // A trim below -5 dB proves that matching moved it, so the restore below cannot pass on a
    // default of 0.
    ASSERT_LT(trim, -5.0f);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);

    // A new session, reopened: B alone plays (A silent, so the trim holds) at the saved trim.
    CambrelAudioProcessor reopened;
    reopened.setNonRealtime(true);
    reopened.prepareToPlay(sampleRate, blockSize);
    // The state is restored after prepareToPlay, and the check that follows shows the saved trim
    // is in force before any audio is processed.
    reopened.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_FLOAT_EQ(reopened.getLoudnessReadings().trimDecibels, trim) << "before the first block";
    juce::AudioBuffer<float> block(4, blockSize);
    // Twenty blocks make 9600 samples, well past the 2400-sample start-up fade, so the check on
    // the last block sees the trim at full effect.
    for (int n = 0; n < 20; ++n)
    {
        fillNoise(block, random);
        for (int c = 0; c < 2; ++c)
            block.clear(c, 0, blockSize);
        // B's last sample is read before processing because the block is overwritten in place.
        const auto b = block.getSample(2, blockSize - 1);
        reopened.processBlock(block, midi);
        if (n == 19)
        {
            // With level at 0 dB and A silent, output channel 0 is B times the trim's gain alone.
            EXPECT_FLOAT_EQ(block.getSample(0, blockSize - 1), b * juce::Decibels::decibelsToGain(trim));
        }
    }

    // A program captured now holds no trim, and loading one keeps the trim in force.
    reopened.setClock([] { return juce::Time::getCurrentTime() + juce::RelativeTime::hours(1); });
    reopened.saveProgram("Matched");
    // Only files directly inside the program directory are scanned, not subfolders.
    const auto saved = reopened.getProgramDirectory().findChildFiles(juce::File::findFiles, false);
    ASSERT_FALSE(saved.isEmpty());
    for (const auto& file : saved)
        EXPECT_FALSE(file.loadFileAsString().contains("loudnessTrim")) << file.loadFileAsString();
    // The new program is assumed to be the last one, and the name check below confirms this before
    // anything relies on it.
    reopened.setCurrentProgram(reopened.getNumPrograms() - 1);
    ASSERT_EQ(reopened.getProgramName(reopened.getCurrentProgram()), "Matched");
    juce::MemoryBlock afterProgram;
    reopened.getStateInformation(afterProgram);
    // After a program is loaded, the trim is still written to the session state and still shown in
    // the readout.
    EXPECT_TRUE(afterProgram.toString().contains("loudnessTrim"));
    EXPECT_FLOAT_EQ(reopened.getLoudnessReadings().trimDecibels, trim);
}

TEST_F(Matching, NonFiniteAndDenormalInputNeverReachesTheTrimOrTheReadout)
{
    prepareOffline();
    set("ab", 1.0f);
    set("match", 1.0f);
    run(4.0);
    const auto before = processor.getLoudnessReadings();
    ASSERT_TRUE(std::isfinite(before.trimDecibels));

    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    juce::AudioBuffer<float> block(4, blockSize);
    for (int n = 0; n < 200; ++n)
    {
        fillNoise(block, random);
        // Every 7th sample is replaced. Channel and value share the index (n + i) % 4, so channel
        // 0 always gets NaN, 1 gets +infinity, 2 gets -infinity and 3 gets the smallest denormal,
        // while the positions that are hit shift from block to block.
        for (int i = 0; i < blockSize; i += 7)
            block.setSample((n + i) % 4, i, bad[(n + i) % 4]);
        processor.processBlock(block, midi);
        const auto readings = processor.getLoudnessReadings();
        // The check runs after every block, so a single bad block that got through would fail at
        // once with its index.
        ASSERT_TRUE(std::isfinite(readings.trimDecibels)) << n;
        ASSERT_FALSE(std::isnan(readings.shortTermA)) << n;
        ASSERT_FALSE(std::isnan(readings.shortTermB)) << n;
    }
}

TEST_F(Matching, SilenceShowsNothingRatherThanANumber)
{
    prepareOffline();
    juce::AudioBuffer<float> silence(4, blockSize);
    silence.clear();
    for (int n = 0; n < 400; ++n)
    {
        // Each pass takes a fresh copy because processBlock overwrites the block in place.
        auto block = silence;
        processor.processBlock(block, midi);
    }
    const auto readings = processor.getLoudnessReadings();
    EXPECT_EQ(readings.shortTermA, LoudnessReadings::none);
    EXPECT_EQ(readings.shortTermB, LoudnessReadings::none);
    EXPECT_EQ(readings.difference(), LoudnessReadings::none);
}
} // namespace

namespace
{
TEST_F(Matching, AChunkFromBeforeMatchingLoadsWithMatchingOffAndPlaysAsBefore)
{
    // What the two-parameter plug-in saved: B at -6 dB, no "match", no trim.
    const juce::String chunk = R"(<?xml version="1.0" encoding="UTF-8"?>
<state valueTree="&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot;?&gt;&#13;&#10;&lt;state/&gt;" program="0"><param uid="ab" val="1.0"/><param uid="level" val="-6.0"/></state>)";
    // The old chunk is loaded before prepareToPlay, so the later prepare must keep the restored
    // level and source choice.
    processor.setStateInformation(chunk.toRawUTF8(), static_cast<int>(chunk.getNumBytesAsUTF8()));
    EXPECT_FALSE(processor.getLoudnessReadings().matching);
    EXPECT_EQ(processor.getLoudnessReadings().trimDecibels, 0.0f);

    prepareOffline();
    const auto [in, out] = run(4.0);
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(out.getSample(0, i), in.getSample(0, i) * 0.0f + gain * in.getSample(2, i)) << i;
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    // Saving again writes the match parameter out explicitly, at 0.
    EXPECT_TRUE(saved.toString().contains("uid=\"match\" val=\"0"));
}
} // namespace

namespace
{
TEST_F(Matching, TheAlignmentInForceLivesWithTheSessionNotWithPrograms)
{
    prepareOffline();
    set("align", 1.0f);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    // The state as a project would hold it after 317 samples were found, B turned.
    auto text = chunk.toString();
    // This guards the replace below. If the escaped attribute were absent, replace would change
    // nothing and the later checks would only test the default state.
    ASSERT_TRUE(text.contains("alignOffset=&quot;0&quot;")) << text;
    text = text.replace("alignOffset=&quot;0&quot;", "alignOffset=&quot;317&quot;")
               .replace("alignInverted=&quot;0&quot;", "alignInverted=&quot;1&quot;");

    CambrelAudioProcessor reopened;
    reopened.setNonRealtime(true);
    reopened.prepareToPlay(sampleRate, blockSize);
    reopened.setStateInformation(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8()));
    auto readings = reopened.getLoudnessReadings();
    EXPECT_TRUE(readings.aligning);
    EXPECT_EQ(readings.offsetSamples, 317) << "before the first block";
    EXPECT_TRUE(readings.bInverted);

    reopened.setClock([] { return juce::Time::getCurrentTime() + juce::RelativeTime::hours(2); });
    reopened.saveProgram("Aligned");
    for (const auto& file : reopened.getProgramDirectory().findChildFiles(juce::File::findFiles, false))
        EXPECT_FALSE(file.loadFileAsString().contains("alignOffset")) << file.loadFileAsString();
    reopened.setCurrentProgram(reopened.getNumPrograms() - 1);
    ASSERT_EQ(reopened.getProgramName(reopened.getCurrentProgram()), "Aligned");
    readings = reopened.getLoudnessReadings();
    // Loading the program leaves the session's 317-sample offset in force.
    EXPECT_EQ(readings.offsetSamples, 317) << "a program keeps the project's alignment";

    // A state whose offset lies beyond what the lines hold is not taken.
    CambrelAudioProcessor hostile;
    hostile.setNonRealtime(true);
    hostile.prepareToPlay(sampleRate, blockSize);
    // An offset of 99999999 samples lies far beyond the delay lines, so it is not taken and the
    // offset reads 0.
    const auto far = text.replace("alignOffset=&quot;317&quot;", "alignOffset=&quot;99999999&quot;");
    hostile.setStateInformation(far.toRawUTF8(), static_cast<int>(far.getNumBytesAsUTF8()));
    EXPECT_EQ(hostile.getLoudnessReadings().offsetSamples, 0);
}
} // namespace
