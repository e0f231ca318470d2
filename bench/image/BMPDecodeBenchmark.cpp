// Decoding a 4096 × 4096 32-bit bitmap: ours against stb_image's decoder
// (Debian's libstb) on the same bytes in memory.

#include "MedianTiming.h"
#include "util/image/BMPImageFormat.h"

#include <stb/stb_image.h>

namespace
{
using tarvo::bench::Clock;
using tarvo::bench::medianOfIterations;
using tarvo::bench::medianSeconds;

// 4096 × 4096 pixels at 4 bytes each is 64 MiB of pixel data per decode.
constexpr int side = 4096;

const juce::MemoryBlock& bitmapFile()
{
    // Built once on first use, so both decoders read these same encoded bytes.
    static const juce::MemoryBlock file = []
    {
        juce::Image image(juce::Image::ARGB, side, side, false);
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side * 4; ++x)
                data.getLinePointer(y)[x] = static_cast<uint8_t>((x * 5 + y * 3) | 1); // alpha never all zero
        juce::MemoryOutputStream out;
        tarvo::BMPImageFormat().writeImageToStream(image, out);
        return out.getMemoryBlock();
    }();
    return file;
}

void decodeWithOurs()
{
    // false: the stream reads the shared block without copying it.
    juce::MemoryInputStream stream(bitmapFile(), false);
    tarvo::BMPImageFormat format;
    benchmark::DoNotOptimize(format.decodeImage(stream));
}

void decodeWithStb()
{
    int width = 0, height = 0, channels = 0;
    auto* pixels =
        stbi_load_from_memory(static_cast<const stbi_uc*>(bitmapFile().getData()),
                              static_cast<int>(bitmapFile().getSize()), &width, &height, &channels, 4);
    benchmark::DoNotOptimize(pixels);
    // Freed on every run so repeated decodes do not pile up 64 MiB buffers.
    stbi_image_free(pixels);
}

double stbSeconds()
{
    // Measured once over 9 runs and reused as the denominator of ratio_to_stb.
    static const double seconds = medianSeconds(Clock::threadCpu, 9, decodeWithStb);
    return seconds;
}

void BM_DecodeBmp32Stb(benchmark::State& state)
{
    const auto seconds = medianOfIterations(state, Clock::threadCpu, decodeWithStb);
    state.counters["ms"] = seconds * 1e3;
}

void BM_DecodeBmp32Ours(benchmark::State& state)
{
    const auto seconds = medianOfIterations(state, Clock::threadCpu, decodeWithOurs);
    state.counters["ms"] = seconds * 1e3;
    // Above 1 means our decoder is slower than stb on these bytes.
    state.counters["ratio_to_stb"] = seconds / stbSeconds();
}
} // namespace

BENCHMARK(BM_DecodeBmp32Stb)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp32Ours)->Iterations(9)->Unit(benchmark::kMillisecond);
