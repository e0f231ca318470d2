// The wait-free hand-over of the audio thread's input to the measuring side.

#include "dsp/FrameRing.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using tarvo::dsp::FrameRing;

namespace
{
/** Drains everything into one vector per channel. */
std::vector<std::vector<float>> drainAll(FrameRing& ring)
{
    // Each chunk the callback receives is appended, so however many chunks drain hands over, they
    // join up in order.
    std::vector<std::vector<float>> out(4);
    ring.drain(
        [&](const float* const* channels, int n)
        {
            for (int c = 0; c < 4; ++c)
                out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), channels[c],
                                                   channels[c] + n);
        });
    return out;
}

TEST(FrameRing, KeepsOrderAcrossTheWrapAndWritesSilenceForMissingChannels)
{
    FrameRing ring;
    // The assertion shows 10 rounded up to 16.
    ring.allocate(10);
    ASSERT_EQ(ring.capacity(), 16);

    std::vector<float> counting(12);
    float next = 0.0f;
    // Five 12-frame blocks in a 16-frame ring start at 0, 12, 8, 4 and 0; the second, third and
    // fourth cross the end, e.g. the second fills 12..15 and then 0..7.
    for (int round = 0; round < 5; ++round)
    {
        for (auto& v : counting)
            v = next++;
        // Channel 1 is null; the check below expects zeros for it.
        const float* channels[] = {counting.data(), nullptr, counting.data(), counting.data()};
        ASSERT_TRUE(ring.push(channels, 12));
        const auto out = drainAll(ring);
        ASSERT_EQ(out[0].size(), 12u);
        for (size_t i = 0; i < 12; ++i)
        {
            EXPECT_EQ(out[0][i], counting[i]);
            EXPECT_EQ(out[1][i], 0.0f);
            EXPECT_EQ(out[3][i], counting[i]);
        }
    }
}

TEST(FrameRing, RefusesABlockThatDoesNotFitAndWritesNothingOfIt)
{
    FrameRing ring;
    ring.allocate(16);
    std::vector<float> ones(16, 1.0f);
    std::vector<float> twos(16, 2.0f);
    const float* a[] = {ones.data(), ones.data(), ones.data(), ones.data()};
    const float* b[] = {twos.data(), twos.data(), twos.data(), twos.data()};
    // After 10 frames, 6 of 16 are free: 7 is refused and 6 fills the ring exactly.
    ASSERT_TRUE(ring.push(a, 10));
    EXPECT_FALSE(ring.push(b, 7));
    EXPECT_TRUE(ring.push(b, 6));
    const auto out = drainAll(ring);
    ASSERT_EQ(out[2].size(), 16u);
    // Frame 9 is the last of the first block and frame 10 the first of the 6-frame one, so nothing
    // of the refused block came through.
    EXPECT_EQ(out[2][9], 1.0f);
    EXPECT_EQ(out[2][10], 2.0f);

    FrameRing unallocated;
    EXPECT_FALSE(unallocated.push(a, 1));
}

TEST(FrameRing, AProducerAndAConsumerOnTwoThreadsLoseAndReorderNothing)
{
    FrameRing ring;
    ring.allocate(256);
    // Frame values are their indices, whole numbers below 2^24 that a float holds exactly, so the
    // comparison at the end can be exact.
    constexpr int total = 200000;
    std::vector<float> received;
    received.reserve(total);

    std::thread consumer(
        [&]
        {
            // The consumer spins on drain until every frame has arrived; received is touched only
            // by this thread until join().
            while (static_cast<int>(received.size()) < total)
                ring.drain([&](const float* const* channels, int n)
                           { received.insert(received.end(), channels[0], channels[0] + n); });
        });
    std::vector<float> block(37);
    int sent = 0;
    while (sent < total)
    {
        const int n = std::min(37, total - sent);
        for (int i = 0; i < n; ++i)
            block[static_cast<size_t>(i)] = static_cast<float>(sent + i);
        const float* channels[] = {block.data(), block.data(), block.data(), block.data()};
        // On refusal the same block is retried after a yield; sent advances only on success, so no
        // frame is skipped.
        if (ring.push(channels, n))
            sent += n;
        else
            std::this_thread::yield();
    }
    consumer.join();
    ASSERT_EQ(received.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(received[static_cast<size_t>(i)], static_cast<float>(i)) << i;
}
} // namespace
