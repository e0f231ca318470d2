// Per-pixel effects on a 4096 × 4096 ARGB image against the memory floor (a
// loop that reads and writes every byte of the same image), the same effects
// with a two-thread pool against one thread (both on the wall clock, run in
// turns), and the stack blur per pixel.

#include "MedianTiming.h"
#include "util/image/ImageEffects.h"

#include <functional>
#include <map>
#include <vector>

namespace
{
using tarvo::bench::Clock;
using tarvo::bench::medianOfIterations;
using tarvo::bench::medianSeconds;

constexpr int side = 4096;
constexpr double pixels = double{side} * side;

juce::Image& benchImage()
{
    static juce::Image image = []
    {
        juce::Image made(juce::Image::ARGB, side, side, false);
        const juce::Image::BitmapData data(made, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side * 4; ++x)
                data.getLinePointer(y)[x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xff);
        return made;
    }();
    return image;
}

/** The floor: every byte read and written once, row by row, vectorised. */
__attribute__((noinline)) void touchEveryByte(juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const int rowBytes = data.width * 4; // read once: the byte stores below may alias it
    for (int y = 0; y < data.height; ++y)
    {
        auto* row = data.getLinePointer(y);
        for (int i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] ^ 0x5a);
    }
}

double floorNanosecondsPerPixel()
{
    static const double floor =
        medianSeconds(Clock::threadCpu, 9, [] { touchEveryByte(benchImage()); }) * 1e9 / pixels;
    return floor;
}

using Effect = std::function<void(juce::Image&, juce::ThreadPool*)>;

const std::map<std::string, Effect>& effects()
{
    static const std::map<std::string, Effect> all = {
        {"invert", [](juce::Image& i, juce::ThreadPool* p) { tarvo::invert(i, p); }},
        {"sepia", [](juce::Image& i, juce::ThreadPool* p) { tarvo::sepia(i, p); }},
        {"brightnessContrast",
         [](juce::Image& i, juce::ThreadPool* p) { tarvo::brightnessContrast(i, 10.0f, 30.0f, p); }},
    };
    return all;
}

void BM_MemoryFloor(benchmark::State& state)
{
    const auto seconds = medianOfIterations(state, Clock::threadCpu, [] { touchEveryByte(benchImage()); });
    state.counters["ns_per_pixel"] = seconds * 1e9 / pixels;
}

void BM_EffectOneThread(benchmark::State& state, const std::string& name)
{
    const auto& effect = effects().at(name);
    const auto seconds = medianOfIterations(state, Clock::threadCpu, [&] { effect(benchImage(), nullptr); });
    const auto nsPerPixel = seconds * 1e9 / pixels;
    state.counters["ns_per_pixel"] = nsPerPixel;
    state.counters["ratio_to_floor"] = nsPerPixel / floorNanosecondsPerPixel();
}

/** Each iteration runs the effect on one thread and then on a pool of two,
    both on the wall clock, so that both see the same load on a busy machine;
    the speedup is the ratio of the two medians. */
void BM_EffectTwoThreads(benchmark::State& state, const std::string& name)
{
    const auto& effect = effects().at(name);
    juce::ThreadPool pool(2);
    std::vector<double> alone, spread;
    for (auto _ : state)
    {
        alone.push_back(tarvo::bench::secondsFor(Clock::wall, [&] { effect(benchImage(), nullptr); }));
        spread.push_back(tarvo::bench::secondsFor(Clock::wall, [&] { effect(benchImage(), &pool); }));
    }
    const auto twoThreads = tarvo::bench::median(spread);
    state.counters["wall_ns_per_pixel"] = twoThreads * 1e9 / pixels;
    state.counters["speedup_over_one_thread"] = tarvo::bench::median(alone) / twoThreads;
}

void BM_StackBlurRadius20(benchmark::State& state)
{
    constexpr int blurSide = 2048;
    juce::Image image(juce::Image::ARGB, blurSide, blurSide, true);
    const auto seconds = medianOfIterations(state, Clock::threadCpu, [&] { tarvo::stackBlur(image, 20); });
    state.counters["ns_per_pixel"] = seconds * 1e9 / (double{blurSide} * blurSide);
}
} // namespace

BENCHMARK(BM_MemoryFloor)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectOneThread, invert, std::string("invert"))
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectOneThread, sepia, std::string("sepia"))
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectOneThread, brightnessContrast, std::string("brightnessContrast"))
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectTwoThreads, invert, std::string("invert"))
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectTwoThreads, sepia, std::string("sepia"))
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectTwoThreads, brightnessContrast, std::string("brightnessContrast"))
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackBlurRadius20)->Iterations(9)->Unit(benchmark::kMillisecond);
