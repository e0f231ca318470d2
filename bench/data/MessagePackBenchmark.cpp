// Packing and unpacking a document of about 1 MB (nested maps and arrays of
// numbers and strings): ours into juce::var against msgpack-c into its own
// object tree. Compare the pairs of the same run: PackOurs/PackMsgpack and
// UnpackOurs/UnpackMsgpack.

#include "util/data/MessagePack.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <msgpack.hpp>

namespace
{
juce::var makeDocument()
{
    juce::Random random(42);
    juce::Array<juce::var> records;
    for (int i = 0; i < 3000; ++i)
    {
        juce::DynamicObject::Ptr record(new juce::DynamicObject());
        record->setProperty("id", i);
        record->setProperty("name", "record number " + juce::String(i) + " of the benchmark document");
        juce::Array<juce::var> values;
        for (int v = 0; v < 16; ++v)
            values.add(random.nextDouble() * 1000.0);
        record->setProperty("values", values);
        juce::Array<juce::var> counts;
        for (int c = 0; c < 8; ++c)
            counts.add(random.nextInt(100000) - 50000);
        record->setProperty("counts", counts);
        juce::DynamicObject::Ptr meta(new juce::DynamicObject());
        meta->setProperty("enabled", (i % 3) == 0);
        meta->setProperty("group", "group-" + juce::String(i % 17));
        meta->setProperty("tags", juce::Array<juce::var>{"alpha", "beta", juce::String(i)});
        record->setProperty("meta", meta.get());
        records.add(record.get());
    }
    juce::DynamicObject::Ptr document(new juce::DynamicObject());
    document->setProperty("title", "benchmark");
    document->setProperty("records", records);
    return document.get();
}

const juce::var& document()
{
    static const juce::var value = makeDocument();
    return value;
}

const juce::MemoryBlock& documentBytes()
{
    static const juce::MemoryBlock bytes = tarvo::toMessagePack(document());
    return bytes;
}

void PackOurs(benchmark::State& state)
{
    const auto& value = document();
    for (auto _ : state)
    {
        auto bytes = tarvo::toMessagePack(value);
        benchmark::DoNotOptimize(bytes.getData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentBytes().getSize()));
}
BENCHMARK(PackOurs)->Unit(benchmark::kMillisecond);

void PackMsgpack(benchmark::State& state)
{
    const auto& bytes = documentBytes();
    const auto handle = msgpack::unpack(static_cast<const char*>(bytes.getData()), bytes.getSize());
    for (auto _ : state)
    {
        msgpack::sbuffer buffer;
        msgpack::pack(buffer, handle.get());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.getSize()));
}
BENCHMARK(PackMsgpack)->Unit(benchmark::kMillisecond);

void UnpackOurs(benchmark::State& state)
{
    const auto& bytes = documentBytes();
    for (auto _ : state)
    {
        auto value = tarvo::fromMessagePack(bytes);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.getSize()));
    state.counters["documentBytes"] = static_cast<double>(bytes.getSize());
}
BENCHMARK(UnpackOurs)->Unit(benchmark::kMillisecond);

void UnpackMsgpack(benchmark::State& state)
{
    const auto& bytes = documentBytes();
    for (auto _ : state)
    {
        auto handle = msgpack::unpack(static_cast<const char*>(bytes.getData()), bytes.getSize());
        benchmark::DoNotOptimize(handle.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.getSize()));
}
BENCHMARK(UnpackMsgpack)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Both sides allocate a megabyte or more per iteration. Left to itself,
    // glibc hands such blocks back to the kernel after every iteration, and
    // the page faults of taking them again swamp what is measured (by a
    // factor of five for msgpack-c's zone on a busy machine). Keeping freed
    // memory in the process measures the parsers, not the kernel.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
