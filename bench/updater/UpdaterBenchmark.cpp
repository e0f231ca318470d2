#include "processor/RealtimeAsyncUpdater.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <juce_events/juce_events.h>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux event loop step: blocks until a message arrives when told not to return early.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct QuietUpdater : tarvo::RealtimeAsyncUpdater
{
    std::atomic<int> calls{0};
    void handleAsyncUpdate() override { ++calls; }
};

struct QuietJuceUpdater : juce::AsyncUpdater
{
    void handleAsyncUpdate() override {}
};

/** Lets posted calls run now and then, so the message queue does not grow without bound. */
void drainMessages(benchmark::State& state, int64_t iteration)
{
    if (iteration % 256 != 0)
        return;
    state.PauseTiming();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    state.ResumeTiming();
}

template <typename Updater> void BM_TriggerAlreadyPending(benchmark::State& state)
{
    Updater updater;
    updater.triggerAsyncUpdate();
    for (auto _ : state)
        updater.triggerAsyncUpdate();
    updater.cancelPendingUpdate();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// A first trigger each time: the cancel (one atomic store) is part of the loop.
template <typename Updater> void BM_FirstTrigger(benchmark::State& state)
{
    Updater updater;
    int64_t i = 0;
    for (auto _ : state)
    {
        updater.triggerAsyncUpdate();
        updater.cancelPendingUpdate();
        drainMessages(state, ++i);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// From a trigger on another thread to the callback on an idle message thread.
void BM_RealtimeTriggerToCallbackDelay(benchmark::State& state)
{
    QuietUpdater updater;
    std::vector<double> delays;
    for (auto _ : state)
    {
        const int before = updater.calls.load();
        std::atomic<int64_t> triggeredAt{0};
        std::thread other(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // let the message thread go idle
                triggeredAt = std::chrono::steady_clock::now().time_since_epoch().count();
                updater.triggerAsyncUpdate();
            });
        while (updater.calls.load() == before)
            juce::dispatchNextMessageOnSystemQueue(false); // sleeps in the event loop until woken
        const auto calledAt = std::chrono::steady_clock::now().time_since_epoch().count();
        other.join();
        delays.push_back(static_cast<double>(calledAt - triggeredAt.load()) / 1000.0);
    }
    std::nth_element(delays.begin(), delays.begin() + static_cast<long>(delays.size() / 2), delays.end());
    state.counters["median_delay_us"] = delays[delays.size() / 2];
}
} // namespace

BENCHMARK_TEMPLATE(BM_TriggerAlreadyPending, QuietUpdater)->Name("BM_RealtimeTriggerAlreadyPending");
BENCHMARK_TEMPLATE(BM_TriggerAlreadyPending, QuietJuceUpdater)->Name("BM_JuceTriggerAlreadyPending");
BENCHMARK_TEMPLATE(BM_FirstTrigger, QuietUpdater)->Name("BM_RealtimeFirstTrigger");
BENCHMARK_TEMPLATE(BM_FirstTrigger, QuietJuceUpdater)->Name("BM_JuceFirstTrigger");
BENCHMARK(BM_RealtimeTriggerToCallbackDelay)->Iterations(200);
