#include "dsp/MeasuringThread.h"

#include "dsp/PairMeasurement.h"

#include <algorithm>
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::dsp
{
namespace
{
class Worker : public juce::Thread
{
public:
    Worker()
        : juce::Thread(MeasuringThread::threadName)
    {
    }
    ~Worker() override { stopThread(5000); }

    void run() override;
};

/** The registrations and the thread. Guarded by `lock`; the thread takes it
    for each pass, so a registration that ends waits for the pass in progress. */
struct Shared
{
    std::mutex lock;
    std::vector<PairMeasurement*> measurements;
    std::unique_ptr<Worker> worker;
};

Shared& shared()
{
    // Never destroyed: instances may outlive static destruction in some hosts.
    static auto* instance = new Shared;
    return *instance;
}

void Worker::run()
{
    const juce::ScopedNoDenormals noDenormals;
    auto& s = shared();
    while (!threadShouldExit())
    {
        {
            const std::lock_guard<std::mutex> guard(s.lock);
            for (auto* measurement : s.measurements)
                measurement->service();
        }
        wait(MeasuringThread::passIntervalMs);
    }
}
} // namespace

MeasuringThread::Registration::Registration(PairMeasurement& m)
    : measurement(m)
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.measurements.push_back(&measurement);
    if (s.worker == nullptr)
    {
        s.worker = std::make_unique<Worker>();
        s.worker->startThread(juce::Thread::Priority::normal);
    }
}

MeasuringThread::Registration::~Registration()
{
    auto& s = shared();
    std::unique_ptr<Worker> stopping;
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        auto& list = s.measurements;
        list.erase(std::remove(list.begin(), list.end(), &measurement), list.end());
        if (list.empty())
            stopping = std::move(s.worker);
    }
    // Stopped outside the lock, which its last pass may be waiting for.
    stopping.reset();
}

bool MeasuringThread::isRunning()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.worker != nullptr && s.worker->isThreadRunning();
}

int MeasuringThread::numRegistered()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.measurements.size());
}
} // namespace tarvo::dsp
