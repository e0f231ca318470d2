// A blind test driven in a plug-in instance made by our VST 2 client, linked
// into the test so that the test can reach the instance's processor (the
// editor's panel would own the test in a host): what the host hears follows
// the test, and nothing the host can see depends on it.

#include "../plugin/BlindTestSignals.h"
#include "BlindTest.h"
#include "CambrelAudioProcessor.h"
#include "CambrelDescription.h"
#include "vst2/EffectInstance.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace tarvo::vst2;

namespace
{
using cambrel::BlindMode;
using cambrel::BlindTest;
using cambrel::Choice;
using cambrel::Source;

constexpr int rampSamples = 2400; // 50 ms at 48 kHz
constexpr int blockSize = 512;

std::mutex toldLock; // guards told; the plug-in may call the host from any thread
std::vector<int32_t> told;

intptr_t listeningHost(Effect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == HostOpcode::version)
        return interfaceVersion;
    // What a host shows or records: automation, gestures, display updates, resizing.
    if (opcode == HostOpcode::automate || opcode == HostOpcode::beginEdit || opcode == HostOpcode::endEdit ||
        opcode == HostOpcode::updateDisplay || opcode == HostOpcode::ioChanged ||
        opcode == HostOpcode::sizeWindow)
    {
        const std::lock_guard<std::mutex> lock(toldLock);
        told.push_back(opcode);
    }
    return 0;
}

using cambrel::test::of;
using cambrel::test::signalA;
using cambrel::test::signalB;
using cambrel::test::Stereo;

struct BlindInProcess : ::testing::Test
{
    Effect* effect = nullptr;
    CambrelAudioProcessor* processor = nullptr;

    void SetUp() override
    {
        {
            const std::lock_guard<std::mutex> lock(toldLock);
            told.clear();
        }
        effect = createEffect(&listeningHost, cambrel::vst2Description());
        ASSERT_NE(effect, nullptr);
        processor = dynamic_cast<CambrelAudioProcessor*>(&EffectInstance::fromEffect(effect)->getProcessor());
        ASSERT_NE(processor, nullptr);
        effect->dispatcher(effect, PluginOpcode::setSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher(effect, PluginOpcode::setBlockSize, 0, blockSize, nullptr, 0.0f);
        effect->dispatcher(effect, PluginOpcode::mainsChanged, 0, 1, nullptr, 0.0f);
        run(2 * rampSamples);
    }

    void TearDown() override
    {
        if (effect != nullptr)
        {
            effect->dispatcher(effect, PluginOpcode::mainsChanged, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effect, PluginOpcode::close, 0, 0, nullptr, 0.0f);
        }
    }

    /** Runs numSamples through processReplacing in host-sized blocks; the output. */
    std::vector<Stereo> run(int numSamples)
    {
        std::vector<float> in[4];
        const float levels[] = {signalA.left, signalA.right, signalB.left, signalB.right};
        for (int c = 0; c < 4; ++c)
            in[c].assign(blockSize, levels[c]);
        std::vector<float> out[2] = {std::vector<float>(blockSize), std::vector<float>(blockSize)};
        std::vector<Stereo> result;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min(blockSize, numSamples - done);
            float* ins[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
            float* outs[] = {out[0].data(), out[1].data()};
            effect->processReplacing(effect, ins, outs, n);
            for (int i = 0; i < n; ++i)
                result.push_back({out[0][static_cast<size_t>(i)], out[1][static_cast<size_t>(i)]});
            done += n;
        }
        return result;
    }

    std::vector<char> chunk()
    {
        void* data = nullptr;
        const auto size = effect->dispatcher(effect, PluginOpcode::getChunk, 0, 0, &data, 0.0f);
        const auto* bytes = static_cast<const char*>(data);
        return size > 0 && bytes != nullptr ? std::vector<char>(bytes, bytes + size) : std::vector<char>{};
    }

    size_t toldCount()
    {
        const std::lock_guard<std::mutex> lock(toldLock);
        return told.size();
    }
};

/** One switch as heard at the output: from fades out over 50 ms to silence, to fades in over 50 ms. */
void expectOneSwitch(const std::vector<Stereo>& out, Stereo from, Stereo to, const std::string& what)
{
    ASSERT_GE(out.size(), static_cast<size_t>(2 * rampSamples + 10));
    const struct
    {
        int at;
        Stereo signal;
        float gain;
    } points[] = {{0, from, 1.0f - 1.0f / rampSamples}, {rampSamples / 2 - 1, from, 0.5f},
                  {rampSamples - 1, from, 0.0f},        {rampSamples + rampSamples / 2 - 1, to, 0.5f},
                  {2 * rampSamples - 1, to, 1.0f},      {2 * rampSamples + 9, to, 1.0f}};
    for (const auto& p : points)
    {
        EXPECT_NEAR(out[static_cast<size_t>(p.at)].left, p.signal.left * p.gain, 2e-6f)
            << what << " at " << p.at;
        EXPECT_NEAR(out[static_cast<size_t>(p.at)].right, p.signal.right * p.gain, 2e-6f)
            << what << " at " << p.at;
    }
}

TEST_F(BlindInProcess, TheOutputFollowsTheTestAndTheHostSeesNothingOfX)
{
    // Two seeds whose first X differ.
    const auto firstX = [](std::uint64_t seed)
    {
        std::mt19937_64 peek(seed);
        return BlindTest::draw(peek);
    };
    std::uint64_t other = 2;
    while (firstX(other) == firstX(1))
        ++other;

    const auto before = chunk();
    ASSERT_FALSE(before.empty());
    const auto toldBefore = toldCount();
    std::vector<std::vector<char>> during;
    for (const auto seed : {std::uint64_t{1}, other})
    {
        const auto x = of(firstX(seed));
        BlindTest test(processor->getBlindPlayback(), std::mt19937_64(seed), [] { return 0.0; });
        test.start({BlindMode::abx, 16}); // A plays first
        run(2 * rampSamples);
        test.play(Choice::x);
        expectOneSwitch(run(2 * rampSamples + 10), signalA, x, "A to X");
        during.push_back(chunk());
        test.play(Choice::a);
        expectOneSwitch(run(2 * rampSamples + 10), x, signalA, "X to A");
        test.play(Choice::a);
        expectOneSwitch(run(2 * rampSamples + 10), signalA, signalA, "A to A");
        test.play(Choice::b);
        expectOneSwitch(run(2 * rampSamples + 10), signalA, signalB, "A to B");
        test.toggle();
        expectOneSwitch(run(2 * rampSamples + 10), signalB, signalA, "B to A by toggle");
        EXPECT_EQ(effect->getParameter(effect, 0), 0.0f) << "\"ab\" stays on A";
    } // closed half way: the output goes back to "ab"
    const auto after = run(2 * rampSamples + 10);
    EXPECT_EQ(after.back().left, signalA.left);

    EXPECT_EQ(during[0], during[1]);
    EXPECT_EQ(during[0], before);
    EXPECT_EQ(toldCount(), toldBefore) << "the host was told of a change";
}
} // namespace
