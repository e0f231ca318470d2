// The audio-thread calls of the plug-in, as a host makes them, must neither
// allocate nor lock.

#include "CambrelHost.h"
#include "RealtimeWatch.h"

#include <thread>

using cambrel::test::loadCambrel;

namespace
{
TEST(CambrelRealtime, ProcessingAndAutomationNeverAllocateOrLock)
{
    auto effect = loadCambrel(48000.0, 256);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());

    constexpr int blockSize = 256;
    std::vector<std::vector<float>> inputs(4, std::vector<float>(4096, 0.25f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(4096, 0.0f));
    float* ins[4];
    float* outs[2];
    for (int c = 0; c < 4; ++c)
        ins[c] = inputs[static_cast<size_t>(c)].data();
    for (int c = 0; c < 2; ++c)
        outs[c] = outputs[static_cast<size_t>(c)].data();
    auto* raw = effect->rawEffect();
    // Loudness matching, alignment and the difference on: the measurement's
    // hand-over, the delay lines and the moves run in every block.
    raw->setParameter(raw, 2, 1.0f);
    raw->setParameter(raw, 3, 1.0f);
    raw->setParameter(raw, 4, 1.0f);

    // In real time, then as an offline render, where the analysis runs on this thread.
    for (const bool offline : {false, true})
    {
        effect->setOfflineRendering(offline);
        tarvo::vst2host::RealtimeViolations violations;
        std::thread audioThread(
            [&]
            {
                tarvo::vst2host::RealtimeWatch watch;
                for (int block = 0; block < 2000; ++block)
                {
                    // Automation of the level every block, an A/B switch now and then,
                    // alignment off and on again, and now and then a block larger than announced.
                    raw->setParameter(raw, 1, static_cast<float>(block % 100) / 100.0f);
                    if (block % 37 == 0)
                        raw->setParameter(raw, 0, (block / 37) % 2 == 0 ? 1.0f : 0.0f);
                    if (block % 500 == 250)
                        raw->setParameter(raw, 3, (block / 500) % 2 == 0 ? 0.0f : 1.0f);
                    const int frames = block % 50 == 0 ? 4096 : (block % 3 == 0 ? 7 : blockSize);
                    raw->processReplacing(raw, ins, outs, frames);
                    // In place, as some hosts do.
                    raw->processReplacing(raw, ins, ins, blockSize);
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

TEST(CambrelRealtime, TheWatchSeesWhatThePluginWouldDoWrong)
{
    // Guards against a watch that counts nothing: the same kind of thread,
    // doing something it must not.
    tarvo::vst2host::RealtimeViolations violations;
    std::thread audioThread(
        [&]
        {
            tarvo::vst2host::RealtimeWatch watch;
            auto* leaked = new std::vector<float>(16);
            delete leaked;
            watch.stop();
            violations = watch.violations();
        });
    audioThread.join();
    EXPECT_GT(violations.allocations, 0);
}
} // namespace
