// The CLAP plug-in's process call, as a host makes it with automation and
// with the editor's edits waiting to go out, neither allocates nor locks.

#include "ClapHost.h"
#include "RealtimeWatch.h"

#include <thread>

using cambrel::test::loadClap;
using cambrel::test::ParamChange;
namespace ParamId = cambrel::test::ParamId;

namespace
{
TEST(ClapRealtime, ProcessWithValueEventsNeverAllocatesOrLocks)
{
    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    // Matching, alignment and the difference on: the measurement's hand-over,
    // the delay lines and the moves run in every block.
    plugin->flush({{0, ParamId::match, 1.0}, {0, ParamId::align, 1.0}, {0, ParamId::delta, 1.0}});
    ASSERT_TRUE(plugin->activate(48000.0, 256));

    std::vector<std::vector<float>> inputs(4, std::vector<float>(256, 0.25f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(256, 0.0f));
    const float* ins[] = {inputs[0].data(), inputs[1].data(), inputs[2].data(), inputs[3].data()};
    float* outs[] = {outputs[0].data(), outputs[1].data()};

    for (const bool offline : {false, true})
    {
        plugin->setOfflineRendering(offline);
        tarvo::vst2host::RealtimeViolations violations;
        std::thread audioThread(
            [&]
            {
                tarvo::vst2host::RealtimeWatch watch;
                for (int block = 0; block < 1000; ++block)
                {
                    // The level moves at two offsets in every block; now and then a switch and alignment off
                    // and on.
                    ParamChange changes[4] = {{10, ParamId::level, (block % 100) / 100.0},
                                              {200, ParamId::level, (block % 50) / 50.0}};
                    size_t count = 2;
                    if (block % 37 == 0)
                        changes[count++] = {100, ParamId::ab, (block / 37) % 2 == 0 ? 1.0 : 0.0};
                    if (block % 250 == 125)
                        changes[count++] = {0, ParamId::align, (block / 250) % 2 == 0 ? 0.0 : 1.0};
                    std::sort(changes, changes + count,
                              [](const ParamChange& a, const ParamChange& b) { return a.time < b.time; });
                    const auto frames = static_cast<uint32_t>(block % 3 == 0 ? 7 : 256);
                    for (auto& change : changes)
                        change.time = std::min(change.time, frames - 1);
                    plugin->process(ins, outs, frames, changes, count);
                }
                watch.stop();
                violations = watch.violations();
            });
        audioThread.join();
        EXPECT_EQ(violations.allocations, 0) << (offline ? "offline" : "in real time");
        EXPECT_EQ(violations.deallocations, 0) << (offline ? "offline" : "in real time");
        EXPECT_EQ(violations.locks, 0) << (offline ? "offline" : "in real time");
    }
}
} // namespace
