// The VST3 process call, as a host makes it on its audio thread with
// parameter changes in every block, allocates nothing. The realtime watch
// stands in for the C library's allocator and lock calls here, and the
// plug-in, loaded by our VST3 host, binds to them.
//
// Locks: JUCE's VST3 wrapper holds the processor's callback lock around every
// block, and JUCE's parameter takes its listener lock when a host change sets
// a value. Nothing else takes either while the host plays (no other thread
// processes, and listeners are added when the plug-in is made), so they never
// wait; the test counts them exactly, which keeps any further lock out.

#include "CambrelVst3.h"
#include "RealtimeWatch.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using cambrel::test::loadCambrelVst3;
using cambrel::test::normalisedLevel;
using tarvo::vst2host::RealtimeViolations;
using tarvo::vst2host::RealtimeWatch;

constexpr int32_t blockSize = 256;

TEST(Vst3Realtime, ProcessAndParameterChangesAllocateNothingAndTakeOnlyTheWrappersUncontendedLocks)
{
    auto plugin = loadCambrelVst3(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);
    const auto ab = plugin->findParameter("A / B");
    const auto level = plugin->findParameter("Level");
    const auto match = plugin->findParameter("Match");
    const auto align = plugin->findParameter("Align");
    const auto delta = plugin->findParameter("\xce\x94"); // "Δ"
    ASSERT_GE(align, 0);
    ASSERT_GE(delta, 0);
    ASSERT_GE(ab, 0);
    ASSERT_GE(level, 0);
    ASSERT_GE(match, 0);
    ASSERT_EQ(plugin->numInputBuses(), 2);

    // A at 0.25, B at 0.5: the output tells which one plays.
    std::vector<std::vector<float>> inputs{
        std::vector<float>(blockSize, 0.25f), std::vector<float>(blockSize, 0.25f),
        std::vector<float>(blockSize, 0.5f), std::vector<float>(blockSize, 0.5f)};
    std::vector<std::vector<float>> outputs(2, std::vector<float>(blockSize, 0.0f));
    const float* ins[] = {inputs[0].data(), inputs[1].data(), inputs[2].data(), inputs[3].data()};
    float* outs[] = {outputs[0].data(), outputs[1].data()};

    ASSERT_TRUE(plugin->activate());

    RealtimeViolations violations;
    int failedBlocks = 0;
    int64_t runs = 0;
    int64_t changes = 0;
    std::thread audioThread(
        [&]
        {
            // A first block with a change outside the watch, as after
            // activation: the first parameter change on a thread also sets up
            // the loaded module's thread-local storage, which the C library
            // allocates then, once per thread.
            plugin->setParameter(level, normalisedLevel(-61.0));
            // Loudness matching on throughout: the measurement's hand-over runs in every block.
            plugin->setParameter(match, 1.0);
            // Alignment on throughout too: the delay lines are written in every block.
            plugin->setParameter(align, 1.0);
            plugin->process(ins, outs, blockSize);

            RealtimeWatch watch;
            for (int block = 0; block < 2000; ++block)
            {
                // A new level in every block, the switch now and then, and
                // blocks of every size up to the announced one.
                plugin->setParameter(level, normalisedLevel(-60.0 + (block % 100) * 0.5));
                ++changes;
                // The difference in the middle of the run, then the sources again.
                if (block == 500 || block == 1500)
                {
                    plugin->setParameter(delta, block == 500 ? 1.0 : 0.0);
                    ++changes;
                }
                if (block % 37 == 0)
                {
                    plugin->setParameter(ab, (block / 37) % 2 == 0 ? 1.0 : 0.0);
                    ++changes;
                }
                const auto frames = block % 3 == 0 ? 7 : (block % 5 == 0 ? 1 : blockSize);
                if (!plugin->process(ins, outs, frames))
                    ++failedBlocks;
                ++runs;
            }
            watch.stop();
            violations = watch.violations();
        });
    audioThread.join();

    EXPECT_EQ(failedBlocks, 0);
    EXPECT_EQ(violations.allocations, 0);
    EXPECT_EQ(violations.deallocations, 0);
    EXPECT_EQ(violations.locks, runs + changes);

    // The changes arrived: once the last ramp is over (50 ms), B plays at the last level sent.
    for (int block = 0; block < 20; ++block)
        plugin->process(ins, outs, blockSize);
    plugin->deactivate();
    // Block 1999 sent the last level; block 1998 (37 × 54) the last switch, to B.
    const auto lastLevel = -60.0f + static_cast<float>(1999 % 100) * 0.5f;
    EXPECT_NEAR(outputs[0].back(), 0.5f * std::pow(10.0f, lastLevel / 20.0f), 1.0e-5f);
    EXPECT_NEAR(outputs[1].back(), 0.5f * std::pow(10.0f, lastLevel / 20.0f), 1.0e-5f);
}
} // namespace
