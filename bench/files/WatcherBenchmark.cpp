// The folder watcher against inotifywait (Debian's inotify-tools), measured
// in the same run: the delay from a file write to fileChanged on the message
// thread against the delay to inotifywait's line for the same kind of write,
// taken in turns so that both see the same load; and starting to watch a
// tree of 10,000 folders, its time and memory, against inotifywait -r.

#include "../image/MedianTiming.h"
#include "WatchedProcess.h"
#include "util/files/FileSystemWatcher.h"

#include <filesystem>
#include <juce_events/juce_events.h>
#include <malloc.h>
#include <optional>

namespace juce
{
// One step of JUCE's own message loop (what runDispatchLoop repeats): waits
// for the next message and dispatches it. runDispatchLoopUntil would poll in
// 1 ms sleeps and add them to the delay.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using tarvo::bench::median;
using tarvo::bench::WatchedProcess;

double nowSeconds()
{
    return tarvo::bench::now(tarvo::bench::Clock::wall);
}

/** A fresh folder in the temporary folder, removed afterwards. */
struct Folder
{
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-watch-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

void appendTo(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "a");
    std::fputc('x', file);
    std::fclose(file);
}

struct FirstChange : tarvo::FileSystemWatcher::Listener
{
    void fileChanged(const juce::File&, tarvo::FileSystemEvent) override
    {
        if (at == 0)
            at = nowSeconds();
    }
    double at = 0;
};

struct Latencies
{
    double ours = 0, inotifywait = 0;
    bool ok = false;
};

const Latencies& latencies()
{
    static const Latencies result = []
    {
        Latencies measured;
        Folder oursFolder, theirsFolder;
        const auto oursFile = oursFolder.path + "/take.wav";
        const auto theirsFile = theirsFolder.path + "/take.wav";
        appendTo(oursFile);
        appendTo(theirsFile);

        WatchedProcess inotifywait(
            {"inotifywait", "-m", "-e", "modify", "--format", "%w%f", theirsFolder.path});
        if (!inotifywait.started() || !inotifywait.waitForLine("Watches established."))
            return measured;
        tarvo::FileSystemWatcher watcher;
        FirstChange change;
        watcher.addListener(&change);
        watcher.addFolder(juce::File(oursFolder.path));

        // Wakes the loop below now and then, should a notification never come.
        struct Tick : juce::Timer
        {
            void timerCallback() override {}
        } tick;
        tick.startTimer(200);

        std::vector<double> ours, theirs;
        for (int round = 0; round < 200; ++round)
        {
            change.at = 0;
            const auto start = nowSeconds();
            appendTo(oursFile);
            while (change.at == 0 && nowSeconds() - start < 10)
                juce::dispatchNextMessageOnSystemQueue(false);
            ours.push_back(change.at - start);

            const auto theirStart = nowSeconds();
            appendTo(theirsFile);
            if (inotifywait.readLine() != theirsFile)
                return measured;
            theirs.push_back(nowSeconds() - theirStart);
        }
        watcher.removeListener(&change);
        measured = {median(ours), median(theirs), true};
        return measured;
    }();
    return result;
}

void BM_WriteToNotificationInotifywait(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(latencies());
    if (!latencies().ok)
        state.SkipWithError("inotifywait did not run (apt-get install inotify-tools)");
    state.counters["median_us"] = latencies().inotifywait * 1e6;
}

void BM_WriteToNotificationOurs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(latencies());
    if (!latencies().ok)
        state.SkipWithError("inotifywait did not run (apt-get install inotify-tools)");
    state.counters["median_us"] = latencies().ours * 1e6;
    state.counters["ratio_to_inotifywait"] = latencies().ours / latencies().inotifywait;
}

/** 100 folders of 99 folders each: 10,000 folders below the top one. */
struct Tree
{
    Tree()
    {
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 99; ++j)
                std::filesystem::create_directories(top.path + "/group" + std::to_string(i) + "/folder" +
                                                    std::to_string(j));
    }
    Folder top;
};

struct StartFigures
{
    double oursSeconds = 0, theirsSeconds = 0, theirsEmptySeconds = 0;
    long oursKilobytes = 0, theirsKilobytes = 0;
    bool ok = false;
};

/** Seconds until inotifywait -r reports its watches, and its resident memory
    then (its heap and what it started with). */
std::optional<std::pair<double, long>> startInotifywait(const std::string& folder)
{
    const auto start = nowSeconds();
    WatchedProcess inotifywait({"inotifywait", "-r", "-m", folder});
    if (!inotifywait.started() || !inotifywait.waitForLine("Watches established."))
        return std::nullopt;
    return std::make_pair(nowSeconds() - start, inotifywait.residentKilobytes());
}

const StartFigures& startFigures()
{
    static const StartFigures result = []
    {
        StartFigures figures;
        Tree tree;
        Folder empty;
        std::vector<double> ours, theirs, theirsEmpty;
        std::vector<double> oursMemory, theirsMemory, theirsEmptyMemory;
        for (int round = 0; round < 5; ++round)
        {
            // The heap in use, not the resident size: freed memory of an earlier
            // round would be reused unseen.
            const auto heapBefore = ::mallinfo2().uordblks;
            const auto start = nowSeconds();
            {
                tarvo::FileSystemWatcher watcher;
                watcher.addFolder(juce::File(tree.top.path));
                ours.push_back(nowSeconds() - start);
                oursMemory.push_back(static_cast<double>(::mallinfo2().uordblks - heapBefore) / 1024.0);
            }

            const auto forTree = startInotifywait(tree.top.path);
            const auto forEmpty = startInotifywait(empty.path);
            if (!forTree || !forEmpty)
                return figures;
            theirs.push_back(forTree->first);
            theirsMemory.push_back(static_cast<double>(forTree->second));
            theirsEmpty.push_back(forEmpty->first);
            theirsEmptyMemory.push_back(static_cast<double>(forEmpty->second));
        }
        figures.oursSeconds = median(ours);
        figures.theirsSeconds = median(theirs);
        figures.theirsEmptySeconds = median(theirsEmpty);
        figures.oursKilobytes = static_cast<long>(median(oursMemory));
        figures.theirsKilobytes = static_cast<long>(median(theirsMemory) - median(theirsEmptyMemory));
        figures.ok = true;
        return figures;
    }();
    return result;
}

void BM_WatchTenThousandFoldersInotifywait(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(startFigures());
    if (!startFigures().ok)
        state.SkipWithError("inotifywait did not run (apt-get install inotify-tools)");
    // Its own start-up and resident size, measured on an empty folder, are not
    // part of watching the tree.
    state.counters["ms"] = (startFigures().theirsSeconds - startFigures().theirsEmptySeconds) * 1e3;
    state.counters["startup_ms"] = startFigures().theirsEmptySeconds * 1e3;
    state.counters["memory_kB"] = static_cast<double>(startFigures().theirsKilobytes);
}

void BM_WatchTenThousandFoldersOurs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(startFigures());
    if (!startFigures().ok)
        state.SkipWithError("inotifywait did not run (apt-get install inotify-tools)");
    const auto& figures = startFigures();
    state.counters["ms"] = figures.oursSeconds * 1e3;
    state.counters["memory_kB"] = static_cast<double>(figures.oursKilobytes);
    state.counters["time_ratio_to_inotifywait"] =
        figures.oursSeconds / (figures.theirsSeconds - figures.theirsEmptySeconds);
    state.counters["memory_ratio_to_inotifywait"] =
        static_cast<double>(figures.oursKilobytes) / static_cast<double>(figures.theirsKilobytes);
}
} // namespace

BENCHMARK(BM_WriteToNotificationInotifywait)->Iterations(1);
BENCHMARK(BM_WriteToNotificationOurs)->Iterations(1);
BENCHMARK(BM_WatchTenThousandFoldersInotifywait)->Iterations(1);
BENCHMARK(BM_WatchTenThousandFoldersOurs)->Iterations(1);
