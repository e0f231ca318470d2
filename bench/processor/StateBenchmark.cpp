// Saving and restoring the plug-in's state, as a host does with every
// project save and load (and some hosts with every undo step).

#include "CambrelAudioProcessor.h"
#include "support/NameFloods.h"

#include <benchmark/benchmark.h>
#include <chrono>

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

/** A chunk whose state tree brings as many new names as a readable document
    may: each chunk's own, each sorting before the last. */
juce::MemoryBlock chunkOfNewNames(int number)
{
    juce::XmlElement root("state");
    const auto tree = tarvo::test::xmlElementFlood(2000, "c" + std::to_string(100000 - number));
    root.setAttribute("valueTree", juce::String(tree));
    root.setAttribute("program", 0);
    const auto text = root.toString();
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** A host that passes 1,000 such chunks in a row: the time per chunk of the
    last hundred against the first hundred stays near 1 (the process-wide pool
    of names does not grow with them). */
void hostileChunksInARow(benchmark::State& state)
{
    for (auto _ : state)
    {
        CambrelAudioProcessor processor;
        double firstHundred = 0, lastHundred = 0;
        for (int number = 0; number < 1000; ++number)
        {
            const auto chunk = chunkOfNewNames(number);
            const auto start = std::chrono::steady_clock::now();
            processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            if (number < 100)
                firstHundred += took.count();
            else if (number >= 900)
                lastHundred += took.count();
        }
        state.counters["firstHundredMsPerChunk"] = firstHundred / 100;
        state.counters["lastHundredMsPerChunk"] = lastHundred / 100;
        state.counters["lastOverFirst"] = lastHundred / firstHundred;
    }
}
BENCHMARK(hostileChunksInARow)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
