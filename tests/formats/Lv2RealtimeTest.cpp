// The LV2 run call, as a host makes it on its audio thread with parameter
// messages in every block, allocates nothing. The realtime watch stands in
// for the C library's allocator and lock calls here, and the plug-in, loaded
// by lilv, binds to them.
//
// Locks: JUCE's LV2 wrapper holds the processor's callback lock around every
// block, and JUCE's parameter takes its listener lock when a host message
// changes a value. Nothing else takes either while the host plays (no other
// thread processes, and listeners are added when the plug-in is made), so
// they never wait; the test counts them exactly, which keeps any further
// lock out.

#include "CambrelLv2.h"
#include "RealtimeWatch.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using cambrel::test::loadCambrelLv2;
using tarvo::vst2host::RealtimeViolations;
using tarvo::vst2host::RealtimeWatch;

constexpr uint32_t blockSize = 256;

TEST(Lv2Realtime, RunAndParameterMessagesAllocateNothingAndTakeOnlyTheWrappersUncontendedLocks)
{
    auto plugin = loadCambrelLv2(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);
    const auto ab = plugin->findParameter("ab");
    const auto level = plugin->findParameter("level");
    const auto match = plugin->findParameter("match");
    const auto align = plugin->findParameter("align");
    const auto delta = plugin->findParameter("delta");
    ASSERT_GE(align, 0);
    ASSERT_GE(delta, 0);
    ASSERT_GE(ab, 0);
    ASSERT_GE(level, 0);
    ASSERT_GE(match, 0);

    // A at 0.25, B at 0.5: the output tells which one plays.
    std::vector<std::vector<float>> inputs{
        std::vector<float>(blockSize, 0.25f), std::vector<float>(blockSize, 0.25f),
        std::vector<float>(blockSize, 0.5f), std::vector<float>(blockSize, 0.5f)};
    std::vector<std::vector<float>> outputs(2, std::vector<float>(blockSize, 0.0f));
    const float* ins[] = {inputs[0].data(), inputs[1].data(), inputs[2].data(), inputs[3].data()};
    float* outs[] = {outputs[0].data(), outputs[1].data()};

    plugin->activate();
    // Loudness matching on throughout: the measurement's hand-over runs in every block.
    plugin->setParameter(match, 1.0f);
    // Alignment on throughout too: the delay lines are written in every block.
    plugin->setParameter(align, 1.0f);
    plugin->process(ins, outs, blockSize); // a first block outside the watch, as after activation

    RealtimeViolations violations;
    int64_t runs = 0;
    int64_t changes = 0;
    std::thread audioThread(
        [&]
        {
            RealtimeWatch watch;
            for (int block = 0; block < 2000; ++block)
            {
                // A new level in every block, the switch now and then, and
                // blocks of every size up to the announced one.
                plugin->setParameter(level, -60.0f + static_cast<float>(block % 100) * 0.5f);
                ++changes;
                // The difference in the middle of the run, then the sources again.
                if (block == 500 || block == 1500)
                {
                    plugin->setParameter(delta, block == 500 ? 1.0f : 0.0f);
                    ++changes;
                }
                if (block % 37 == 0)
                {
                    plugin->setParameter(ab, (block / 37) % 2 == 0 ? 1.0f : 0.0f);
                    ++changes;
                }
                const auto frames = block % 3 == 0 ? 7u : (block % 5 == 0 ? 1u : blockSize);
                plugin->process(ins, outs, frames);
                ++runs;
            }
            watch.stop();
            violations = watch.violations();
        });
    audioThread.join();

    EXPECT_EQ(violations.allocations, 0);
    EXPECT_EQ(violations.deallocations, 0);
    EXPECT_EQ(violations.locks, runs + changes);

    // The messages arrived: once the last ramp is over (50 ms), B plays at the last level sent.
    for (int block = 0; block < 20; ++block)
        plugin->process(ins, outs, blockSize);
    plugin->deactivate();
    // Block 1999 sent the last level; block 1998 (37 × 54) the last switch, to B.
    const auto lastLevel = -60.0f + static_cast<float>(1999 % 100) * 0.5f;
    EXPECT_NEAR(outputs[0].back(), 0.5f * std::pow(10.0f, lastLevel / 20.0f), 1.0e-6f);
    EXPECT_NEAR(outputs[1].back(), 0.5f * std::pow(10.0f, lastLevel / 20.0f), 1.0e-6f);
}
} // namespace
