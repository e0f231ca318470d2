/*
 * Drives the processor's blind playback directly and through BlindTest. It feeds four-channel
 * constant blocks in uneven sizes and checks the stereo output sample by sample. Each switch must
 * fade the old source out over rampSamples, swap at silence, then fade the new one in over
 * rampSamples. The tests also check that a level change waits out a fade-in, and that the "ab"
 * parameter is ignored during a test and resumes through a crossfade afterwards. Destroying a
 * BlindTest must return the output to "ab", B's loudness trim must hold, and the host must see
 * nothing that depends on X.
 */
#include "BlindTest.h"
#include "BlindTestSignals.h"
#include "CambrelAudioProcessor.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using cambrel::BlindMode;
using cambrel::BlindTest;
using cambrel::Choice;
using cambrel::Source;

constexpr double sampleRate = 48000.0;
constexpr int rampSamples = 2400; // 50 ms at 48 kHz

using cambrel::test::of;
using cambrel::test::signalA;
using cambrel::test::signalB;
using cambrel::test::Stereo;

// Channels 0 and 1 carry A and channels 2 and 3 carry B, each held at its Stereo level for the
// whole block. silentA zeroes A.
juce::AudioBuffer<float> constantBlock(int numSamples, bool silentA = false)
{
    juce::AudioBuffer<float> buffer(4, numSamples);
    const float levels[] = {silentA ? 0.0f : signalA.left, silentA ? 0.0f : signalA.right, signalB.left,
                            signalB.right};
    for (int channel = 0; channel < 4; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), levels[channel], numSamples);
    return buffer;
}

/** Counts everything the processor tells its host. */
struct HostNotifications : juce::AudioProcessorListener
{
    int changes = 0;
    int gestures = 0;
    int displayUpdates = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestures; }
    // Any of these counters rising during a test would let the host observe it.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++displayUpdates; }
};

struct BlindPlayback : ::testing::Test
{
    CambrelAudioProcessor processor;
    juce::MidiBuffer midi;
    HostNotifications host;

    // The listener is removed in the destructor body, before the processor member is destroyed.
    BlindPlayback() { processor.addListener(&host); }
    ~BlindPlayback() override { processor.removeListener(&host); }

    tarvo::Parameter& ab() { return *processor.getParameter(juce::String("ab")); }

    /** Runs numSamples through the processor in uneven blocks; the output's two channels. */
    std::vector<Stereo> run(int numSamples, bool silentA = false)
    {
        std::vector<Stereo> out;
        // The sizes cycle, so ramps cross block boundaries at odd offsets. The 4097 block is also
        // larger than the 512 the processor is prepared for.
        static const int sizes[] = {1, 7, 1000, 4097, 512};
        for (int done = 0, next = 0; done < numSamples; ++next)
        {
            // The last block is cut short so exactly numSamples are produced.
            const int n = std::min(sizes[next % 5], numSamples - done);
            auto block = constantBlock(n, silentA);
            processor.processBlock(block, midi);
            for (int i = 0; i < n; ++i)
                out.push_back({block.getSample(0, i), block.getSample(1, i)});
            done += n;
        }
        return out;
    }

    void prepareAndSettle()
    {
        processor.prepareToPlay(sampleRate, 512);
        // Runs just past one ramp so any fade under way is over before a test measures.
        run(rampSamples + 10);
    }

    // The saved state as bytes, which tests compare before and during a test to show X leaves no
    // trace.
    std::vector<char> chunk()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        const auto* bytes = static_cast<const char*>(block.getData());
        return {bytes, bytes + block.getSize()};
    }
};

/** One switch as heard: from's signal fades out over 50 ms to silence, then to's fades in over 50 ms,
    then to plays exactly. */
void expectOneSwitch(const std::vector<Stereo>& out, Stereo from, Stereo to, const char* what)
{
    ASSERT_GE(out.size(), static_cast<size_t>(2 * rampSamples + 100)) << what;
    for (int i = 0; i < rampSamples; ++i)
    {
        // The gain after sample i is 1 − (i + 1)/2400: about 0.99958 at i = 0 and exactly 0 at i =
        // 2399. The last fade-out sample is therefore silent.
        const float gain = 1.0f - static_cast<float>(i + 1) / rampSamples;
        const auto& o = out[static_cast<size_t>(i)];
        ASSERT_NEAR(o.left, from.left * gain, 2e-6f) << what << ", fade-out at " << i;
        ASSERT_NEAR(o.right, from.right * gain, 2e-6f) << what << ", fade-out at " << i;
    }
    ASSERT_EQ(out[rampSamples - 1].left, 0.0f) << what << ": silent at the swap";
    for (int i = 0; i < rampSamples; ++i)
    {
        // The fade-in gain reaches 1 at i = 2399, which is output index 4799 = 2 × rampSamples −
        // 1. The exact check below starts from that index.
        const float gain = static_cast<float>(i + 1) / rampSamples;
        const auto& o = out[static_cast<size_t>(rampSamples + i)];
        ASSERT_NEAR(o.left, to.left * gain, 2e-6f) << what << ", fade-in at " << i;
        ASSERT_NEAR(o.right, to.right * gain, 2e-6f) << what << ", fade-in at " << i;
    }
    for (size_t i = 2 * rampSamples - 1; i < out.size(); ++i)
    {
        ASSERT_EQ(out[i].left, to.left) << what << " at " << i;
        ASSERT_EQ(out[i].right, to.right) << what << " at " << i;
    }
}

TEST_F(BlindPlayback, EverySwitchFadesOutSwapsAndFadesInTheSameWhateverTheSources)
{
    struct Case
    {
        const char* name;
        Source from;
        Source to;
    };
    // Same-source requests are included, so even a switch to the source already playing must fade
    // out and back in.
    const Case cases[] = {{"A to B", Source::a, Source::b},
                          {"B to A", Source::b, Source::a},
                          {"A to A", Source::a, Source::a},
                          {"B to B", Source::b, Source::b}};
    prepareAndSettle();
    auto& blind = processor.getBlindPlayback();
    for (const auto& c : cases)
    {
        blind.play(c.from);
        // Waiting out both ramps makes each switch start from a steady source.
        run(2 * rampSamples + 10);
        blind.play(c.to);
        expectOneSwitch(run(2 * rampSamples + 300), of(c.from), of(c.to), c.name);
    }
    // The first switch of a test, from what "ab" plays, is one like any other.
    blind.stop();
    run(2 * rampSamples);
    blind.play(Source::a);
    expectOneSwitch(run(2 * rampSamples + 300), signalA, signalA, "start with A playing");
}

TEST_F(BlindPlayback, TheOutputFollowsXAndTheHostSeesNothingThatDependsOnIt)
{
    // Two seeds whose first X differ: the host must not be able to tell them apart.
    std::vector<std::uint64_t> seeds;
    // Takes seed 1, then the first later seed whose first draw differs from seed 1's.
    for (std::uint64_t seed = 1; seeds.size() < 2; ++seed)
    {
        std::mt19937_64 peek(seed);
        const auto x = BlindTest::draw(peek);
        if (seeds.empty() || x !=
                                 [&]
                                 {
                                     std::mt19937_64 first(seeds[0]);
                                     return BlindTest::draw(first);
                                 }())
            seeds.push_back(seed);
    }

    prepareAndSettle();
    const auto before = chunk();
    std::vector<std::vector<char>> during;
    for (const auto seed : seeds)
    {
        // The clock always reads 0, since timing plays no part here.
        BlindTest test(processor.getBlindPlayback(), std::mt19937_64(seed), [] { return 0.0; });
        test.start({BlindMode::abx, 16});
        run(2 * rampSamples + 10);
        std::mt19937_64 peek(seed);
        const auto x = BlindTest::draw(peek);
        test.play(Choice::x);
        // start has already played A, so play(x) switches from A to X.
        expectOneSwitch(run(2 * rampSamples + 300), signalA, of(x), "A to X");
        test.play(Choice::b);
        expectOneSwitch(run(2 * rampSamples + 300), of(x), signalB, "X to B");
        test.toggle();
        expectOneSwitch(run(2 * rampSamples + 300), signalB, of(x), "B to X by toggle");
        during.push_back(chunk());
        // The "ab" parameter still reads A even though the output follows X.
        EXPECT_EQ(ab().getUserValue(), 0.0f);
        test.abandon();
        // Waits out the ramps back to "ab" so the next seed starts from steady A.
        run(2 * rampSamples);
    }
    // Equal chunks for seeds with different X, and equal to the chunk taken before any test, show
    // the saved state carries neither X nor the test.
    EXPECT_EQ(during[0], during[1]);
    EXPECT_EQ(during[0], before);
    EXPECT_EQ(host.changes, 0);
    EXPECT_EQ(host.gestures, 0);
    EXPECT_EQ(host.displayUpdates, 0);
}

TEST_F(BlindPlayback, ALevelChangeDuringTheFadeInWaitsForItsEnd)
{
    // Otherwise the fade-in of one source would be longer than the other's.
    prepareAndSettle();
    processor.getBlindPlayback().play(Source::b);
    // 1000 of the 2400 fade-in samples pass, so 1400 remain when the level changes.
    run(rampSamples + 1000);
    processor.getParameter(juce::String("level"))->setUserValue(-6.0f);
    const auto out = run(1400 + rampSamples + 100);
    for (int i = 0; i < 1400; ++i)
        ASSERT_NEAR(out[static_cast<size_t>(i)].left,
                    signalB.left * static_cast<float>(1000 + i + 1) / rampSamples, 2e-6f)
            << i;
    EXPECT_EQ(out[1399].left, signalB.left);
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    // Midway through the following level ramp (1200 of 2400 samples), the gain is halfway between
    // 1 and −6 dB (≈0.501). That gives about 0.8 × 0.75 ≈ 0.60.
    EXPECT_NEAR(out[1400 + rampSamples / 2 - 1].left, signalB.left * (1.0f + gain) / 2.0f, 1e-5f);
    EXPECT_EQ(out.back().left, signalB.left * gain);
}

TEST_F(BlindPlayback, AbIsIgnoredDuringTheTestAndTakesOverThroughTheRampsAfterIt)
{
    prepareAndSettle();
    auto& blind = processor.getBlindPlayback();
    blind.play(Source::a);
    run(2 * rampSamples + 10);
    // This request would select B if "ab" were in control.
    ab().setUserValue(1.0f); // automation during the test
    auto out = run(rampSamples * 3);
    // The output stays exactly A for three ramps, because the parameter starts no fade while the
    // test holds the output.
    for (const auto& o : out)
        ASSERT_EQ(o.left, signalA.left);

    blind.stop();
    out = run(rampSamples + 100);
    // After stop, the output crossfades linearly from A to the requested B over one ramp, with no
    // silent gap, unlike a switch during a test.
    for (int i = 0; i < rampSamples - 1; ++i)
    {
        const float t = static_cast<float>(i + 1) / rampSamples;
        ASSERT_NEAR(out[static_cast<size_t>(i)].left, signalA.left * (1.0f - t) + signalB.left * t, 2e-6f)
            << i;
    }
    for (size_t i = rampSamples - 1; i < out.size(); ++i)
        ASSERT_EQ(out[i].left, signalB.left) << i;
    EXPECT_FALSE(blind.isRunning());
}

TEST_F(BlindPlayback, ClosingTheTestHandsTheOutputBackToAb)
{
    prepareAndSettle();
    {
        BlindTest test(processor.getBlindPlayback(), std::mt19937_64(1), [] { return 0.0; });
        test.start({BlindMode::blindAB, 16});
        test.play(Choice::two);
        run(rampSamples);
        EXPECT_TRUE(processor.getBlindPlayback().isRunning());
    } // the editor closed half way
    EXPECT_FALSE(processor.getBlindPlayback().isRunning());
    const auto out = run(3 * rampSamples);
    // After three ramps the output is steady A, which "ab" selects at its default.
    for (size_t i = out.size() - 100; i < out.size(); ++i)
        ASSERT_EQ(out[i].left, signalA.left) << i;
}

TEST_F(BlindPlayback, BKeepsItsMatchingTrimDuringTheTest)
{
    processor.getParameter(juce::String("match"))->setUserValue(1.0f);
    processor.getStateTree().setProperty("loudnessTrim", -6.0f, nullptr);
    processor.stateRestored(); // as a reopened session: the trim in force from the first block
    processor.prepareToPlay(sampleRate, 512);
    run(rampSamples + 10, true); // A silent, so the trim holds

    // The −1000 dB floor only matters for silence; −6 dB gives about 0.501.
    const auto trim = juce::Decibels::decibelsToGain(-6.0f, -1000.0f);
    auto& blind = processor.getBlindPlayback();
    for (const auto source : {Source::b, Source::a, Source::b})
    {
        blind.play(source);
        const auto out = run(2 * rampSamples + 100, true);
        const auto& last = out.back();
        // B comes out scaled by the trim and A stays silent as fed, so the trim applies to B
        // inside the test as it does outside.
        EXPECT_EQ(last.left, source == Source::b ? signalB.left * trim : 0.0f);
        EXPECT_EQ(last.right, source == Source::b ? signalB.right * trim : 0.0f);
    }
}
} // namespace
