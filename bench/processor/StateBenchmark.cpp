// Saving and restoring the plug-in's state, as a host does with every
// project save and load (and some hosts with every undo step).

#include "CambrelAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MemoryBlock chunkWith(float ab, float level)
{
    CambrelAudioProcessor processor;
    processor.getParameter(juce::String("ab"))->setUserValue(ab);
    processor.getParameter(juce::String("level"))->setUserValue(level);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

void getStateInformation(benchmark::State& state)
{
    CambrelAudioProcessor processor;
    processor.getParameter(juce::String("level"))->setUserValue(-6.5f);
    for (auto _ : state)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation(chunk);
        benchmark::DoNotOptimize(chunk.getData());
    }
}
BENCHMARK(getStateInformation);

void setStateInformation(benchmark::State& state)
{
    // Two chunks in turn, so that every restore changes the values.
    const juce::MemoryBlock chunks[] = {chunkWith(0.0f, -6.5f), chunkWith(1.0f, -12.0f)};
    CambrelAudioProcessor processor;
    size_t next = 0;
    for (auto _ : state)
    {
        const auto& chunk = chunks[next++ & 1];
        processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    }
    state.counters["chunkBytes"] = static_cast<double>(chunks[0].getSize());
}
BENCHMARK(setStateInformation);

void getThenSetStateInformation(benchmark::State& state)
{
    CambrelAudioProcessor source;
    CambrelAudioProcessor target;
    auto* level = source.getParameter(juce::String("level"));
    float value = -6.0f;
    for (auto _ : state)
    {
        level->setUserValue(value);
        value = value < -50.0f ? -6.0f : value - 1.0f;
        juce::MemoryBlock chunk;
        source.getStateInformation(chunk);
        target.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    }
}
BENCHMARK(getThenSetStateInformation);
} // namespace
