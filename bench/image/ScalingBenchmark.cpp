// scaledImage from 4096² to 1024² (ARGB) against a direct call of the same
// resizer, with the same settings, on the same pixels: what the wrapping
// around it costs.

#include "MedianTiming.h"
#include "util/image/ImageScaling.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#include <vector>

namespace
{
using tarvo::bench::Clock;
using tarvo::bench::medianOfIterations;
using tarvo::bench::medianSeconds;

// Both images are square; 4096 to 1024 shrinks each side by 4, so every output pixel draws on 16
// source pixels.
constexpr int from = 4096;
constexpr int to = 1024;

const juce::Image& sourceImage()
{
    // Built once, on the first call, so filling the pattern is never timed and both benchmarks
    // resize the same pixels.
    static const juce::Image image = []
    {
        juce::Image made(juce::Image::ARGB, from, from, false);
        const juce::Image::BitmapData data(made, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < from; ++y)
            for (int x = 0; x < from; ++x)
            {
                auto* p = data.getPixelPointer(x, y);
                p[3] = 255;
                // The uint8_t casts wrap each pattern at 256: at x = 300, x * 3 = 900 stores 132.
                p[0] = static_cast<uint8_t>(x ^ y);
                p[1] = static_cast<uint8_t>(x * 3);
                p[2] = static_cast<uint8_t>(y * 5);
            }
        return made;
    }();
    return image;
}

void resizeDirectly(std::vector<uint8_t>& output)
{
    const juce::Image::BitmapData data(sourceImage(), juce::Image::BitmapData::readOnly);
    // The input stride comes from the bitmap, while the output is packed at to * 4 bytes per row.
    stbir_resize_uint8_generic(data.data, from, from, data.lineStride, output.data(), to, to, to * 4, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                               STBIR_COLORSPACE_LINEAR, nullptr);
}

double directSeconds()
{
    // Measured once, lazily, and reused by every BM_ScaledImage run as the ratio's denominator.
    static const double seconds = []
    {
        // Allocated outside the timed lambda, so only the resize is timed: 1024 * 1024 * 4 =
        // 4,194,304 bytes.
        std::vector<uint8_t> output(static_cast<size_t>(to * to * 4));
        return medianSeconds(Clock::threadCpu, 7, [&] { resizeDirectly(output); });
    }();
    return seconds;
}

void BM_ResizerDirect(benchmark::State& state)
{
    std::vector<uint8_t> output(static_cast<size_t>(to * to * 4));
    const auto seconds = medianOfIterations(state, Clock::threadCpu, [&] { resizeDirectly(output); });
    state.counters["ms"] = seconds * 1e3;
}

void BM_ScaledImage(benchmark::State& state)
{
    const auto seconds = medianOfIterations(
        state, Clock::threadCpu, [] { benchmark::DoNotOptimize(tarvo::scaledImage(sourceImage(), to, to)); });
    state.counters["ms"] = seconds * 1e3;
    // For example, 12 ms against 10 ms gives 1.2, which means the wrapping adds 20%.
    state.counters["ratio_to_direct"] = seconds / directSeconds();
}
} // namespace

// Seven iterations, so each median is the 4th-fastest of 7 runs.
BENCHMARK(BM_ResizerDirect)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaledImage)->Iterations(7)->Unit(benchmark::kMillisecond);
