/*
 * The producer side and setup of a four-channel ring whose storage is a power of two, so the
 * ever-growing write and read counters map to slots by masking with mask. push copies each channel
 * in at most two pieces, wrapping at the end of storage, and publishes the new count only after
 * the copies.
 */
#include "dsp/FrameRing.h"

#include <algorithm>
#include <cstring>

namespace tarvo::dsp
{
void FrameRing::allocate(int minFrames)
{
    std::uint64_t size = 1;
    // Rounds up to a power of two: minFrames 3000 gives 4096 and mask 4095; zero or negative gives
    // size 1 and mask 0, which push refuses.
    while (size < static_cast<std::uint64_t>(std::max(minFrames, 1)))
        size <<= 1;
    for (auto& channel : storage)
        channel.assign(static_cast<size_t>(size), 0.0f);
    mask = size - 1;
    clear();
}

void FrameRing::clear() noexcept
{
    writeCount.store(0, std::memory_order_relaxed);
    readCount.store(0, std::memory_order_release);
}

bool FrameRing::push(const float* const* channels, int numFrames) noexcept
{
    if (numFrames <= 0)
        return true;
    const auto written = writeCount.load(std::memory_order_relaxed);
    const auto read = readCount.load(std::memory_order_acquire);
    const auto frames = static_cast<std::uint64_t>(numFrames);
    // written - read is the number of frames still pending, so the block fits only if it plus
    // those pending stays within capacity.
    if (mask == 0 || written - read + frames > mask + 1)
        return false;

    const auto start = written & mask;
    // Example: capacity 8, start 6, five frames gives first 2 at slots 6–7, then 3 from slot 0.
    const auto first = std::min<std::uint64_t>(frames, mask + 1 - start);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = storage[static_cast<size_t>(c)].data();
        const auto* in = channels != nullptr ? channels[c] : nullptr;
        if (in != nullptr)
        {
            std::memcpy(out + start, in, first * sizeof(float));
            std::memcpy(out, in + first, (frames - first) * sizeof(float));
        }
        else
        {
            std::memset(out + start, 0, first * sizeof(float));
            std::memset(out, 0, (frames - first) * sizeof(float));
        }
    }
    // Release after the copies, so a consumer that acquires this count sees the samples.
    writeCount.store(written + frames, std::memory_order_release);
    return true;
}
} // namespace tarvo::dsp
