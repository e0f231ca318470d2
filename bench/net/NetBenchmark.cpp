#include "support/LocalHttpServer.h"
#include "util/net/DownloadManager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <juce_events/juce_events.h>
#include <string>
#include <sys/resource.h>

namespace
{
using tarvo::DownloadManager;
using tarvo::DownloadResult;
using tarvo::test::LocalHttpServer;
using tarvo::test::ScriptedAnswer;

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr std::uint64_t largeBody = 256u * 1024u * 1024u;

/** The server of the whole run, alive for ten minutes at most. */
LocalHttpServer& server()
{
    static LocalHttpServer instance(600);
    static const bool ready = []
    {
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
        ScriptedAnswer large;
        large.generatedBytes = largeBody;
        large.contentType = "application/octet-stream";
        instance.setAnswer("/large", large);
        instance.setAnswer("/small", {200, std::string(1024, 's')});
        return true;
    }();
    (void)ready;
    return instance;
}

/** A value of /proc/self/status in kibibytes ("VmRSS", "VmHWM"). */
double statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1);
    return 0.0;
}

/** Page faults of the process so far that needed no disk. */
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/** Starts counting the peak resident size afresh from now. */
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int countDownloadThreads()
{
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "DownloadManager")
            ++count;
    }
    return count;
}

/** Runs the message loop until the condition holds. */
template <typename Condition> void pumpUntil(Condition condition)
{
    while (!condition())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

/** Seconds for the curl program to fetch the address into /dev/null. */
double curlSeconds(const std::string& address)
{
    juce::ChildProcess curl;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    if (!curl.start(juce::StringArray{"curl", "--silent", "--fail", "--noproxy", "127.0.0.1", "-o",
                                      "/dev/null", address.c_str()},
                    0))
        return -1.0;
    curl.waitForProcessToFinish(-1);
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return curl.getExitCode() == 0 ? elapsed : -1.0;
}

// One 256 MiB download, queued with progress reports on, against curl in the
// same iteration, in turns. Counters: the best throughput of each (the
// machine is shared, so the best run is the one least disturbed), their ratio
// (goal: at least 0.8) and the manager's peak memory over the body's size.
void BM_LargeDownloadAgainstCurl(benchmark::State& state)
{
    const auto address = server().baseAddress() + "/large";
    double bestManager = 1.0e9, bestCurl = 1.0e9, peakRatio = 0.0;
    long faults = 0;
    bool failed = false;

    for (auto _ : state)
    {
        const auto curl = curlSeconds(address);
        if (curl <= 0.0)
        {
            state.SkipWithError("the curl program failed");
            return;
        }
        bestCurl = std::min(bestCurl, curl);

        DownloadManager manager(10000, 10000);
        juce::int64 reported = 0;
        bool done = false;
        size_t size = 0;
        const auto before = statusKiB("VmRSS");
        const auto faultsBefore = minorFaults();
        resetPeakMemory();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        manager.startAsyncDownload(
            juce::URL(address),
            [&](DownloadResult result)
            {
                size = result.data.getSize();
                failed = failed || !result.ok;
                done = true;
            },
            [&](juce::int64, juce::int64, juce::int64 delta) { reported += delta; });
        pumpUntil([&] { return done; });
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        peakRatio =
            std::max(peakRatio, (statusKiB("VmHWM") - before) * 1024.0 / static_cast<double>(largeBody));
        bestManager = std::min(bestManager, elapsed);
        faults = std::max(faults, minorFaults() - faultsBefore);
        state.SetIterationTime(elapsed);
        failed = failed || size != largeBody || reported != static_cast<juce::int64>(largeBody);
    }

    if (failed)
        state.SkipWithError("a download failed or came incomplete");
    const auto managerRate = largeBody / mebibyte / bestManager;
    const auto curlRate = largeBody / mebibyte / bestCurl;
    state.counters["manager_MiBps"] = managerRate;
    state.counters["curl_MiBps"] = curlRate;
    state.counters["ratio_to_curl"] = managerRate / curlRate;
    state.counters["peak_per_body"] = peakRatio;
    state.counters["page_faults"] = static_cast<double>(faults);
}
BENCHMARK(BM_LargeDownloadAgainstCurl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 small downloads with the given concurrency limit; counter: threads of
// downloads alive once all were delivered (0).
void BM_HundredSmallDownloads(benchmark::State& state)
{
    const juce::URL address(juce::String(server().baseAddress() + "/small"));
    int threadsLeft = 0;
    bool failed = false;

    for (auto _ : state)
    {
        DownloadManager manager(10000, 10000);
        manager.setConcurrentDownloadLimit(static_cast<int>(state.range(0)));
        int delivered = 0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < 100; ++i)
            manager.startAsyncDownload(address,
                                       [&](DownloadResult result)
                                       {
                                           failed = failed || !result.ok;
                                           ++delivered;
                                       });
        pumpUntil([&] { return delivered == 100; });
        state.SetIterationTime((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        // A finished thread may take a moment to leave the system's list; one
        // still there after a second was left behind.
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        while (countDownloadThreads() > 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(1);
        threadsLeft = std::max(threadsLeft, countDownloadThreads());
    }

    if (failed)
        state.SkipWithError("a download failed");
    state.counters["threads_left"] = threadsLeft;
}
BENCHMARK(BM_HundredSmallDownloads)->Arg(100)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
