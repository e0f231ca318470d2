#include "SourceAligner.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using cambrel::SourceAligner;
using Alignment = tarvo::dsp::Alignment;

constexpr double sampleRate = 48000.0;
constexpr int rampSteps = 2400;

/** Four channels whose samples tell where they came from: channel c, frame n is c * 1e6 + n + 1. */
float marked(int channel, long frame)
{
    return static_cast<float>(channel * 1000000 + frame + 1);
}

/** What a frame of a channel must be when held back by the alignment. */
float expected(int channel, long frame, Alignment alignment)
{
    const bool isB = channel >= 2;
    const int delay = isB ? std::max(-alignment.offset, 0) : std::max(alignment.offset, 0);
    return frame - delay < 0 ? 0.0f : marked(channel, frame - delay);
}

/** A 50 ms ramp standing at 1, as the mixer's gains do while a source plays. */
tarvo::LinearRamp unityRamp()
{
    tarvo::LinearRamp gain;
    gain.reset(sampleRate, 0.05);
    gain.setCurrentAndTargetValue(1.0f);
    return gain;
}

/** Feeds the aligner in uneven passes; the aligned channels, frame by frame. */
struct Feeder
{
    SourceAligner& aligner;
    long position = 0;

    std::vector<std::vector<float>> run(int frames, int pass)
    {
        std::vector<std::vector<float>> out(4);
        std::vector<std::vector<float>> in(4, std::vector<float>(static_cast<size_t>(pass)));
        for (int done = 0; done < frames;)
        {
            const int n = std::min(pass, frames - done);
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    in[static_cast<size_t>(c)][static_cast<size_t>(i)] = marked(c, position + i);
            const float* ins[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
            const float* aligned[4];
            aligner.align(ins, aligned, n);
            for (int c = 0; c < 4; ++c)
                out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), aligned[c],
                                                   aligned[c] + n);
            position += n;
            done += n;
        }
        return out;
    }
};

TEST(SourceAligner, HoldsTheEarlierSourceBackExactlyAndTellsTheMixerToTurnAnInvertedB)
{
    const struct
    {
        Alignment alignment;
        int pass;
    } cases[] = {{{317, false}, 512}, {{-1105, false}, 37},  {{50, true}, 1021},
                 {{0, true}, 480},    {{48000, false}, 512}, {{-48000, true}, 97}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "offset " << c.alignment.offset << ", inverted " << c.alignment.inverted);
        SourceAligner aligner;
        aligner.prepare(sampleRate, c.pass, rampSteps, {});
        // The first block takes it at once: nothing was heard yet.
        aligner.steer(c.alignment, true);
        EXPECT_FALSE(aligner.isSilencing());
        Feeder feeder{aligner};
        const auto out = feeder.run(60000, c.pass);
        for (int ch = 0; ch < 4; ++ch)
            for (long n = 0; n < 60000; n += 7)
                ASSERT_EQ(out[static_cast<size_t>(ch)][static_cast<size_t>(n)], expected(ch, n, c.alignment))
                    << "channel " << ch << ", frame " << n;
        EXPECT_EQ(aligner.applied(), c.alignment);
        EXPECT_EQ(aligner.polarityOfB(), c.alignment.inverted ? -1.0f : 1.0f);
    }
}

TEST(SourceAligner, WithNothingInForceAndAligningOffTheInputsPassUntouched)
{
    SourceAligner aligner;
    aligner.prepare(sampleRate, 512, rampSteps, {});
    aligner.steer({}, false);
    float a[4] = {1, 2, 3, 4};
    const float* in[] = {a, a + 1, nullptr, a + 3};
    const float* out[4];
    aligner.align(in, out, 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[c], in[c]);
}

TEST(SourceAligner, AnOffsetBeyondTheLinesIsRefused)
{
    SourceAligner aligner;
    aligner.prepare(sampleRate, 512, rampSteps, {});
    aligner.steer({48001 + 600, false}, true);
    EXPECT_EQ(aligner.applied(), Alignment{});
}

/** The processor's part around the aligner, for one 256-frame block: the
    gains head for silence while a move waits for it, passes end at the
    aligner's steps, and the gains head back for 1 once the delays moved.
    onPass sees each pass's output, the alignment it was read with and
    whether the delays moved after it. */
struct MixerStandIn
{
    SourceAligner aligner;
    Feeder feeder{aligner};
    tarvo::LinearRamp gainA = unityRamp(), gainB = unityRamp();

    MixerStandIn() { aligner.prepare(sampleRate, 256, rampSteps, {}); }

    template <typename OnPass> void block(Alignment wanted, OnPass&& onPass)
    {
        aligner.steer(wanted, true);
        if (aligner.isSilencing())
        {
            gainA.setTargetValue(0.0f);
            gainB.setTargetValue(0.0f);
        }
        for (int done = 0; done < 256;)
        {
            const int n = std::min(256 - done, aligner.samplesUntilNextStep());
            const auto before = aligner.applied();
            const auto out = feeder.run(n, n);
            gainA.advance(n);
            gainB.advance(n);
            const bool moved = aligner.advance(n, gainA, gainB);
            onPass(out, before, moved);
            if (moved)
            {
                gainA.setTargetValue(1.0f);
                gainB.setTargetValue(1.0f);
            }
            done += n;
        }
    }
};

/** A new alignment: the gains fade to silence, the delays move when they are silent, and fade back. */
TEST(SourceAligner, ANewAlignmentMovesInSilenceBetweenTheFades)
{
    MixerStandIn mixer;
    auto& aligner = mixer.aligner;
    mixer.aligner.steer({}, true);
    mixer.feeder.run(256, 256);
    aligner.advance(256, mixer.gainA, mixer.gainB);

    const Alignment next{300, false};
    long movedAt = -1;
    long silentFrom = -1;
    for (int block = 0; block < 40; ++block)
    {
        mixer.block(block < 30 ? next : Alignment{},
                    [&](const std::vector<std::vector<float>>& out, Alignment before, bool moved)
                    {
                        // Each pass reads with one alignment throughout.
                        EXPECT_EQ(out[0].back(), expected(0, mixer.feeder.position - 1, before));
                        if (silentFrom < 0 && mixer.gainA.getCurrentValue() == 0.0f)
                            silentFrom = mixer.feeder.position;
                        if (!moved)
                            return;
                        if (movedAt < 0)
                            movedAt = mixer.feeder.position;
                        EXPECT_EQ(mixer.gainA.getCurrentValue(), 0.0f) << "moved before silence";
                        EXPECT_EQ(mixer.gainB.getCurrentValue(), 0.0f) << "moved before silence";
                    });
        if (block == 29)
        {
            EXPECT_EQ(aligner.applied(), next);
        }
    }
    EXPECT_EQ(movedAt, 256 + rampSteps) << "the move waits for the whole fade-out and no longer";
    EXPECT_EQ(silentFrom, movedAt);
    // Asked back to nothing after the fade-in: a second move, as click-free as the first.
    EXPECT_EQ(aligner.applied(), Alignment{});
}

/** Only the source held back is written while steady: a move that holds back
    the other waits, silent, until that one has the history it needs. */
TEST(SourceAligner, AMoveThatHoldsBackTheOtherSourceWaitsForItsHistory)
{
    MixerStandIn mixer;
    const Alignment first{300, false}, second{-10000, true};
    mixer.aligner.steer(first, true); // taken at once
    long askedAt = -1, movedAt = -1;
    for (int block = 0; block < 200; ++block)
    {
        const bool later = block >= 100;
        if (later && askedAt < 0)
            askedAt = mixer.feeder.position;
        mixer.block(later ? second : first,
                    [&](const std::vector<std::vector<float>>& out, Alignment before, bool moved)
                    {
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(out[static_cast<size_t>(c)].back(),
                                      expected(c, mixer.feeder.position - 1, before))
                                << "channel " << c << " at " << mixer.feeder.position - 1;
                        if (moved)
                            movedAt = mixer.feeder.position;
                    });
    }
    EXPECT_EQ(mixer.aligner.applied(), second);
    EXPECT_EQ(movedAt - askedAt, 10000) << "B's lines were not written while A was held back";
}
} // namespace
