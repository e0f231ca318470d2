#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvo::dsp
{
/** A wait-free ring of four-channel frames from one producer (the audio
    thread) to one consumer (whoever measures). Stored channel by channel, so
    the consumer reads contiguous runs of each channel without copying.
    Guarded by the two counters alone: the producer writes only writeCount,
    the consumer only readCount, each published with release and read with
    acquire. allocate() and clear() run while neither side is active. */
class FrameRing
{
public:
    static constexpr int numChannels = 4;

    /** Makes room for at least minFrames frames (rounded up to a power of two) and empties the ring. */
    void allocate(int minFrames);
    /** Empties the ring; only while no producer is pushing. */
    void clear() noexcept;

    int capacity() const noexcept { return static_cast<int>(mask + 1); }
    /** Frames written and not yet drained. Either side. */
    std::uint64_t pendingFrames() const noexcept
    {
        return writeCount.load(std::memory_order_acquire) - readCount.load(std::memory_order_acquire);
    }

    /** Copies numFrames frames in (a null channel is written as silence);
        false, with nothing written, when they do not fit. Producer only. */
    bool push(const float* const* channels, int numFrames) noexcept;

    /** Hands every frame written so far to consume(channels, numFrames), in
        at most two contiguous runs, and frees them. Consumer only. */
    template <typename Consume> void drain(Consume&& consume) noexcept
    {
        const auto written = writeCount.load(std::memory_order_acquire);
        auto read = readCount.load(std::memory_order_relaxed);
        while (read != written)
        {
            const auto start = read & mask;
            const auto run = std::min<std::uint64_t>(written - read, mask + 1 - start);
            const float* pieces[numChannels];
            for (int c = 0; c < numChannels; ++c)
                pieces[c] = storage[static_cast<size_t>(c)].data() + start;
            consume(pieces, static_cast<int>(run));
            read += run;
        }
        readCount.store(read, std::memory_order_release);
    }

private:
    std::array<std::vector<float>, numChannels> storage;
    std::uint64_t mask = 0;
    std::atomic<std::uint64_t> writeCount{0}; // written by the producer only
    std::atomic<std::uint64_t> readCount{0};  // written by the consumer only
};
} // namespace tarvo::dsp
