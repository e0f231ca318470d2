// Alignment and the difference through the plug-in's entry point, rendered
// offline as a host bounces, at 44.1 and 48 kHz in odd block sizes. What the
// output must be comes from the test's own arithmetic on the signals.

#include "AlignmentSignals.h"
#include "CambrelHost.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using cambrel::test::loadCambrel;
using namespace cambrel::test;

namespace
{
constexpr int abIndex = 0, matchIndex = 2, alignIndex = 3, deltaIndex = 4;

struct Render
{
    double rate = 48000.0;
    int block = 1021;
    std::map<int, float> parameters; // index: normalised value
};

/** Renders four channels (A L, A R, B L, B R) through a fresh Cambrel offline; the two outputs. */
std::vector<Channel> render(const std::vector<Channel>& in, const Render& how)
{
    auto effect = loadCambrel(how.rate, how.block);
    if (effect == nullptr)
        return {};
    for (const auto& [index, value] : how.parameters)
        effect->setParameter(index, value);
    EXPECT_TRUE(effect->resume());
    effect->setOfflineRendering(true);
    const auto total = static_cast<int>(in[0].size());
    std::vector<Channel> out(2, Channel(in[0].size()));
    for (int at = 0; at < total; at += how.block)
    {
        const int n = std::min(how.block, total - at);
        const float* ins[4];
        float* outs[2];
        for (size_t c = 0; c < 4; ++c)
            ins[c] = in[c].data() + at;
        for (size_t c = 0; c < 2; ++c)
            outs[c] = out[c].data() + at;
        effect->process(ins, 4, outs, 2, n);
    }
    return out;
}

/** A and, as B, A moved by `delay` at `gain` (negative: turned over). */
std::vector<Channel> pairOf(const std::vector<Channel>& a, int delay, float gain)
{
    return {a[0], a[1], moved(a[0], delay, gain), moved(a[1], delay, gain)};
}

struct Case
{
    const char* name;
    int delay; // of B against A
    float gain;
};
const Case movedCopies[] = {{"B 317 late at -4.4 dB", 317, 0.60256f},
                            {"B 1105 early at -2 dB", -1105, 0.79433f},
                            {"B turned over at 0.7, 50 late", 50, -0.7f}};

struct Setting
{
    double rate;
    int block;
};
const Setting settings[] = {{44100.0, 441}, {48000.0, 1021}};

TEST(CambrelAlignment, AlignedDifferenceOfAMovedCopyNullsBy60DecibelsFromFourSeconds)
{
    for (const auto& s : settings)
        for (const auto& c : movedCopies)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << s.rate << " Hz, blocks of " << s.block);
            const auto frames = static_cast<int>(8 * s.rate);
            const auto in = pairOf(musicLike(frames, s.rate, 5), c.delay, c.gain);
            const auto out = render(in, {s.rate, s.block, {{alignIndex, 1.0f}, {deltaIndex, 1.0f}}});
            ASSERT_EQ(out.size(), 2u);
            const auto from = static_cast<size_t>(4 * s.rate);
            const auto depth = decibels(energy(out, from) / energy({in[0], in[1]}, from));
            EXPECT_LT(depth, -60.0);
        }
}

TEST(CambrelAlignment, AlignedTheEarlierSourceIsDelayedSampleForSampleAndTheLaterOneOnlyTurned)
{
    for (const auto& s : settings)
        for (const auto& c : movedCopies)
            for (const bool playB : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << c.name << " at " << s.rate << " Hz, playing " << (playB ? "B" : "A"));
                const auto frames = static_cast<int>(6 * s.rate);
                const auto in = pairOf(musicLike(frames, s.rate, 9), c.delay, c.gain);
                const auto out =
                    render(in, {s.rate, s.block, {{alignIndex, 1.0f}, {abIndex, playB ? 1.0f : 0.0f}}});
                ASSERT_EQ(out.size(), 2u);
                // A later B holds A back; an earlier B is held back itself; B is turned when it was.
                const int delay = playB ? std::max(-c.delay, 0) : std::max(c.delay, 0);
                const float sign = playB && c.gain < 0.0f ? -1.0f : 1.0f;
                const auto& source =
                    playB ? std::vector<Channel>{in[2], in[3]} : std::vector<Channel>{in[0], in[1]};
                int wrong = 0;
                for (size_t ch = 0; ch < 2; ++ch)
                    for (auto i = static_cast<size_t>(4 * s.rate); i < out[ch].size(); ++i)
                    {
                        wrong += out[ch][i] != sign * source[ch][i - static_cast<size_t>(delay)] ? 1 : 0;
                    }
                EXPECT_EQ(wrong, 0);
            }
}

TEST(CambrelAlignment, AFilteredCopyNullsWithinOneDecibelOfTheBestWholeSampleLag)
{
    constexpr double rate = 48000.0;
    const auto frames = static_cast<int>(8 * rate);
    const auto a = musicLike(frames, rate, 21);
    // A two-pole low-pass near 8 kHz (a biquad, Butterworth), then 240 samples late.
    const double w = std::tan(pi * 8000.0 / rate), q = std::sqrt(0.5);
    const double norm = 1.0 / (1.0 + w / q + w * w);
    const double b0 = w * w * norm, b1 = 2.0 * b0, b2 = b0;
    const double a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - w / q + w * w) * norm;
    std::vector<Channel> in{a[0], a[1], {}, {}};
    for (size_t c = 0; c < 2; ++c)
    {
        Channel filtered(a[c].size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < a[c].size(); ++i)
        {
            const double x = a[c][i];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            filtered[i] = static_cast<float>(y);
        }
        in[c + 2] = moved(filtered, 240, 1.0f);
    }
    const auto out = render(in, {rate, 777, {{alignIndex, 1.0f}, {deltaIndex, 1.0f}}});
    ASSERT_EQ(out.size(), 2u);

    // The best null a whole-sample lag allows, with its least-squares gain, over the same stretch.
    const auto from = static_cast<size_t>(4 * rate);
    double best = 0.0;
    for (int lag = 230; lag <= 250; ++lag)
    {
        double ab = 0, bb = 0, aa = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = from; i < in[c].size(); ++i)
            {
                const double x = in[c][i - static_cast<size_t>(lag)];
                const double y = in[c + 2][i];
                ab += x * y, bb += y * y, aa += x * x;
            }
        best = std::min(best, decibels((aa - ab * ab / bb) / aa));
    }
    const auto ours = decibels(energy(out, from) / energy({in[0], in[1]}, from));
    EXPECT_LT(ours, best + 1.0) << "best whole-sample null " << best << " dB";
}

TEST(CambrelAlignment, UnrelatedSourcesLeaveTheOutputAsWithAlignOff)
{
    constexpr double rate = 48000.0;
    const auto frames = static_cast<int>(10 * rate);
    const auto a = musicLike(frames, rate, 3);
    const auto b = musicLike(frames, rate, 4, 1.06); // a semitone higher, other swells, other noise
    std::minstd_rand random(8);
    std::uniform_real_distribution<float> white(-0.3f, 0.3f);
    std::vector<Channel> noises(4, Channel(a[0].size()));
    for (auto& noise : noises)
        for (auto& v : noise)
            v = white(random);
    const struct
    {
        const char* name;
        std::vector<Channel> in;
    } pairs[] = {{"two noises", noises},
                 {"a song against another", {a[0], a[1], moved(b[0], 2000, 0.5f), b[1]}}};
    for (const auto& p : pairs)
        for (const float ab : {0.0f, 1.0f})
        {
            SCOPED_TRACE(p.name);
            const auto aligned = render(p.in, {rate, 512, {{alignIndex, 1.0f}, {abIndex, ab}}});
            const auto plain = render(p.in, {rate, 512, {{abIndex, ab}}});
            EXPECT_TRUE(aligned == plain);
        }
}

TEST(CambrelAlignment, SilenceAndNonFiniteInputHoldTheOffset)
{
    constexpr double rate = 48000.0;
    const auto frames = static_cast<int>(12 * rate);
    auto in = pairOf(musicLike(frames, rate, 13), 317, 0.6f);
    // From 5 s to 8 s: B silent for a second, then a second of NaN, then infinities.
    const auto second = static_cast<size_t>(rate);
    for (size_t c = 2; c < 4; ++c)
        for (size_t i = 5 * second; i < 8 * second; ++i)
            in[c][i] = i < 6 * second   ? 0.0f
                       : i < 7 * second ? std::nanf("")
                                        : std::numeric_limits<float>::infinity();
    const auto out = render(in, {rate, 1021, {{alignIndex, 1.0f}}});
    ASSERT_EQ(out.size(), 2u);
    // A plays, held back by 317, before and after the bad stretch (during it
    // B's NaN reaches the mix, as it always has).
    int wrong = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 4 * second; i < out[ch].size(); ++i)
            if (i < 5 * second || i >= 8 * second + 400)
                wrong += out[ch][i] != in[ch][i - 317] ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

TEST(CambrelAlignment, AJumpingOffsetIsFollowedWithinFiveSecondsWithoutAClick)
{
    constexpr double rate = 48000.0;
    const auto frames = static_cast<int>(16 * rate);
    const auto a = musicLike(frames, rate, 17);
    // B is 300 samples late for 6 s, then 900.
    const auto jump = static_cast<size_t>(6 * rate);
    std::vector<Channel> in{a[0], a[1], moved(a[0], 300, 0.8f), moved(a[1], 300, 0.8f)};
    for (size_t c = 0; c < 2; ++c)
    {
        const auto later = moved(a[c], 900, 0.8f);
        std::copy(later.begin() + static_cast<long>(jump), later.end(),
                  in[c + 2].begin() + static_cast<long>(jump));
    }
    const auto out = render(in, {rate, 480, {{alignIndex, 1.0f}}});
    ASSERT_EQ(out.size(), 2u);

    // From 5 s after the jump A plays held back by 900.
    int wrong = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (auto i = jump + static_cast<size_t>(5 * rate); i < out[ch].size(); ++i)
            wrong += out[ch][i] != in[ch][i - 900] ? 1 : 0;
    EXPECT_EQ(wrong, 0);

    // No step from one output sample to the next larger than A's own largest.
    float largestStep = 0.0f, largestOutStep = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 1; i < out[ch].size(); ++i)
        {
            largestStep = std::max(largestStep, std::abs(in[ch][i] - in[ch][i - 1]));
            largestOutStep = std::max(largestOutStep, std::abs(out[ch][i] - out[ch][i - 1]));
        }
    EXPECT_LE(largestOutStep, largestStep * 1.0001f);
}

TEST(CambrelAlignment, TheSameOfflineRenderTwiceGivesTheSameSamples)
{
    constexpr double rate = 44100.0;
    const auto in = pairOf(musicLike(static_cast<int>(6 * rate), rate, 2), 317, 0.6f);
    const Render how{rate, 441, {{alignIndex, 1.0f}, {deltaIndex, 1.0f}, {matchIndex, 1.0f}}};
    const auto first = render(in, how);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first == render(in, how));
}

TEST(CambrelAlignment, TheAlignmentInForceComesBackWithTheProjectAndPlaysFromItsFirstBlock)
{
    constexpr double rate = 48000.0;
    const auto in = pairOf(musicLike(static_cast<int>(6 * rate), rate, 23), 317, 0.6f);
    std::vector<uint8_t> saved;
    {
        auto effect = loadCambrel(rate, 512);
        ASSERT_NE(effect, nullptr);
        effect->setParameter(alignIndex, 1.0f);
        ASSERT_TRUE(effect->resume());
        effect->setOfflineRendering(true);
        std::vector<Channel> out(2, Channel(512));
        for (int at = 0; at + 512 <= static_cast<int>(in[0].size()); at += 512)
        {
            const float* ins[] = {in[0].data() + at, in[1].data() + at, in[2].data() + at, in[3].data() + at};
            float* outs[] = {out[0].data(), out[1].data()};
            effect->process(ins, 4, outs, 2, 512);
        }
        const auto chunk = effect->getChunk();
        ASSERT_TRUE(chunk.has_value());
        saved = *chunk;
    }
    auto reopened = loadCambrel(rate, 512);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->setChunk(saved));
    ASSERT_TRUE(reopened->resume());
    // Past the start-up fade, a tenth of a second in: far too soon for any analysis
    // to have found the offset, so what holds A back is what the project saved.
    std::vector<Channel> out(2, Channel(512));
    for (size_t at = 0; at < 10 * 512; at += 512)
    {
        const float* ins[] = {in[0].data() + at, in[1].data() + at, in[2].data() + at, in[3].data() + at};
        float* outs[] = {out[0].data(), out[1].data()};
        reopened->process(ins, 4, outs, 2, 512);
        if (at < 5 * 512)
            continue;
        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ(out[0][i], in[0][at + i - 317]) << at + i;
    }
}
} // namespace
