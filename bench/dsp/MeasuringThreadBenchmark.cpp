// The process's one measuring thread serving many plug-in instances with
// matching on: the CPU time of 50 instances against 50 times one instance,
// for the same audio per instance, fed as an audio thread would feed it.

#include "dsp/MeasuringThread.h"
#include "dsp/PairMeasurement.h"
#include "support/ThreadNames.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 940 blocks of 512 frames are 481,280 frames, a little over 10 s at 48 kHz.
constexpr int blocks = 940; // about 10 s of audio per instance

// Process CPU time counts every thread of the process, the measuring thread too, and not the time
// spent asleep.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Instance
{
    tarvo::dsp::PairMeasurement measurement;
    // Declared after measurement, so it is built after it and destroyed before it.
    tarvo::dsp::MeasuringThread::Registration registration{measurement};
};

struct Run
{
    // Set to -1 when any instance reports dropped audio.
    double cpuSeconds = 0.0;
    int measuringThreads = 0;
};

Run measureInstances(int count)
{
    // Held by pointer so each Instance keeps one address as the vector grows.
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back(std::make_unique<Instance>());
        instances.back()->measurement.prepare(sampleRate, blockSize);
    }
    std::vector<std::vector<float>> in(4, std::vector<float>(blockSize));
    const float* channels[4];
    for (int c = 0; c < 4; ++c)
        channels[c] = in[static_cast<size_t>(c)].data();

    const auto waitUntilBelow = [&](std::uint64_t frames)
    {
        for (auto& instance : instances)
            while (instance->measurement.queuedFrames() > frames)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    Run run;
    const auto start = processCpuSeconds();
    for (int block = 0; block < blocks; ++block)
    {
        // Each channel is a sine whose frequency grows with its index, taken from the absolute
        // frame so it runs on across blocks; the last two channels are three times as loud as the
        // first two.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < blockSize; ++i)
                in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    (c < 2 ? 0.1f : 0.3f) *
                    std::sin(0.02f * static_cast<float>((block * blockSize + i) * (c + 1)));
        for (auto& instance : instances)
            instance->measurement.submit(channels, blockSize, {true}, false);
        // Never more than a quarter of the ring queued, so nothing is dropped.
        waitUntilBelow(static_cast<std::uint64_t>(instances.front()->measurement.queueCapacity() / 4));
    }
    // Draining every queue before reading the clock puts all of the measuring thread's work inside
    // the figure.
    waitUntilBelow(0);
    run.cpuSeconds = processCpuSeconds() - start;
    // Counted while all instances are still registered.
    run.measuringThreads = tarvo::test::countThreadsNamed(tarvo::dsp::MeasuringThread::threadName);
    for (auto& instance : instances)
        if (instance->measurement.published().dropped)
            run.cpuSeconds = -1.0;
    return run;
}

void BM_FiftyInstancesAgainstOne(benchmark::State& state)
{
    Run one, fifty;
    // Registered with one iteration, so each count runs once.
    for (auto _ : state)
    {
        one = measureInstances(1);
        fifty = measureInstances(50);
    }
    if (one.cpuSeconds <= 0.0 || fifty.cpuSeconds <= 0.0)
    {
        state.SkipWithError("measurement was dropped");
        return;
    }
    state.counters["one_instance_cpu_ms"] = 1000.0 * one.cpuSeconds;
    state.counters["fifty_instances_cpu_ms"] = 1000.0 * fifty.cpuSeconds;
    // Fifty would mean the shared thread saves nothing over fifty lone instances.
    state.counters["ratio_fifty_to_one"] = fifty.cpuSeconds / one.cpuSeconds;
    state.counters["measuring_threads"] = fifty.measuringThreads;
}
} // namespace

BENCHMARK(BM_FiftyInstancesAgainstOne)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
