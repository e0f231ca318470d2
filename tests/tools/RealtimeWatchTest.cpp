/*
 * Checks RealtimeWatch, which counts allocations, frees and mutex locks made on the thread that
 * built it, from construction until stop(). The first two tests pin that counting down with known
 * calls, with another thread's work and with work after stop(). The last two watch the host's
 * process path, which must show nothing with the AB fixture, and a fixture that is expected to
 * allocate and lock while processing.
 */
#include "RealtimeWatch.h"

#include "LoadFixture.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::vst2host
{
namespace
{
using test::loadFixture;

TEST(RealtimeWatch, CountsAllocationsFreesAndLocksOnItsThread)
{
    std::mutex mutex;
    RealtimeWatch watch;
    // The volatile pointers keep the compiler from dropping the pairs, so the watch sees one
    // malloc/free and one new/delete: two of each.
    void* volatile block = std::malloc(32);
    std::free(block);
    auto* volatile object = new int(3);
    delete object;
    mutex.lock();
    mutex.unlock();
    watch.stop();

    const auto seen = watch.violations();
    EXPECT_EQ(seen.allocations, 2);
    EXPECT_EQ(seen.deallocations, 2);
    // Only the lock is counted; the unlock adds nothing.
    EXPECT_EQ(seen.locks, 1);
    EXPECT_TRUE(seen.any());
}

TEST(RealtimeWatch, IgnoresOtherThreadsAndTimeOutsideTheWatch)
{
    std::vector<int> before(100); // outside any watch
    std::atomic<int> step{0};
    // Made before the watch: starting a thread allocates on the starting thread.
    std::thread other(
        [&step]
        {
            while (step.load() == 0)
                std::this_thread::yield();
            std::vector<int> elsewhere(100);
            step = 2;
        });

    RealtimeWatch watch;
    step = 1;
    // The watched thread spins with yield and allocates nothing, while the other thread's vector
    // of 100 ints is allocated inside the watch and must not count.
    while (step.load() != 2)
        std::this_thread::yield();
    watch.stop();
    other.join();
    EXPECT_EQ(watch.violations().allocations, 0);

    std::vector<int> after(100); // after stop()
    EXPECT_EQ(watch.violations().allocations, 0);
}

// Four input channels of 2000 frames holding 0.1, 0.2, 0.3 and 0.4, and two zeroed outputs, all
// built before a watch starts so their allocations stay outside it.
struct Buffers
{
    Buffers()
    {
        for (size_t c = 0; c < 4; ++c)
        {
            in[c].assign(2000, 0.1f * static_cast<float>(c + 1));
            inputs[c] = in[c].data();
        }
        for (size_t c = 0; c < 2; ++c)
        {
            out[c].assign(2000, 0.0f);
            outputs[c] = out[c].data();
        }
    }
    std::array<std::vector<float>, 4> in;
    std::array<std::vector<float>, 2> out;
    std::array<const float*, 4> inputs{};
    std::array<float*, 2> outputs{};
};

TEST(RealtimeWatch, TheHostsProcessingPathIsRealtimeSafe)
{
    // Each layout gets a freshly loaded and resumed effect, and only the process calls and the
    // parameter change between them run under the watch.
    for (auto layout : {BufferLayout::separate, BufferLayout::inPlace})
    {
        LoadOptions options;
        options.blockSize = 256;
        auto effect = loadFixture(FIXTURE_AB, options);
        ASSERT_NE(effect, nullptr);
        effect->setBufferLayout(layout);
        ASSERT_TRUE(effect->resume());
        Buffers buffers;

        RealtimeWatch watch;
        // Longer than a block, so the host also cuts it into pieces; the
        // fixture calls back for the time and the process level on the way.
        effect->process(buffers.inputs.data(), 4, buffers.outputs.data(), 2, 2000);
        effect->setParameter(0, 1.0f);
        // Three of the four inputs this time, right after a parameter change, so that path is
        // watched too.
        effect->process(buffers.inputs.data(), 3, buffers.outputs.data(), 2, 100);
        watch.stop();
        EXPECT_FALSE(watch.violations().any())
            << watch.violations().allocations << " allocations, " << watch.violations().locks << " locks";
    }
}

TEST(RealtimeWatch, CatchesAPlugInThatAllocatesAndLocksWhileProcessing)
{
    auto effect = loadFixture(FIXTURE_NOT_REALTIME_SAFE);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    Buffers buffers;

    RealtimeWatch watch;
    // At least one allocation and one lock are expected; the exact counts depend on the fixture.
    effect->process(buffers.inputs.data(), 4, buffers.outputs.data(), 2, 100);
    watch.stop();
    EXPECT_GE(watch.violations().allocations, 1);
    EXPECT_GE(watch.violations().locks, 1);
}
} // namespace
} // namespace tarvo::vst2host
