// One measuring thread per process, whatever the number of instances, and
// the hand-over between the audio thread and it.

#include "dsp/MeasuringThread.h"

#include "dsp/PairMeasurement.h"
#include "support/ThreadNames.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using tarvo::dsp::MeasuringThread;
using tarvo::dsp::PairMeasurement;

namespace
{
struct Instance
{
    PairMeasurement measurement;
    MeasuringThread::Registration registration{measurement};
};

// The system's list of threads shows the name on Linux; on Windows JUCE names
// its threads for an attached debugger only, so there the count is by the
// registry alone.
#ifdef _WIN32
constexpr bool namesAreListed = false;
#else
constexpr bool namesAreListed = true;
#endif

TEST(MeasuringThread, OneNamedThreadServesEveryInstanceAndEndsWithTheLast)
{
    const auto before = tarvo::test::countThreadsNamed(MeasuringThread::threadName);
    {
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < 50; ++i)
            instances.push_back(std::make_unique<Instance>());
        EXPECT_TRUE(MeasuringThread::isRunning());
        EXPECT_EQ(MeasuringThread::numRegistered(), 50);
        if (namesAreListed)
        {
            EXPECT_EQ(tarvo::test::countThreadsNamed(MeasuringThread::threadName), before + 1);
        }
        instances.resize(10);
        EXPECT_TRUE(MeasuringThread::isRunning());
    }
    EXPECT_FALSE(MeasuringThread::isRunning());
    EXPECT_EQ(MeasuringThread::numRegistered(), 0);
    if (namesAreListed)
    {
        EXPECT_EQ(tarvo::test::threadsLeft(MeasuringThread::threadName), before);
    }

    // And it starts again with the next one.
    Instance again;
    EXPECT_TRUE(MeasuringThread::isRunning());
}

/** Waits (bounded) until the measuring thread has published a value for A. */
bool waitForShortTerm(const PairMeasurement& measurement)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (std::isfinite(measurement.published().a.shortTerm))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(MeasuringThread, MeasuresWhatTheAudioThreadHandsOverInRealTimeAndInline)
{
    for (const bool offline : {false, true})
    {
        Instance instance;
        instance.measurement.prepare(48000.0, 480);
        std::vector<float> tone(480);
        std::vector<float> silence(480, 0.0f);
        const float* channels[] = {tone.data(), tone.data(), silence.data(), silence.data()};
        for (int block = 0; block < 400; ++block) // 4 s
        {
            for (int i = 0; i < 480; ++i)
                tone[static_cast<size_t>(i)] = 0.1f * std::sin(0.1309f * static_cast<float>(block * 480 + i));
            instance.measurement.submit(channels, 480, {}, offline);
            if (!offline && block % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // as a sound card paces it
        }
        if (offline)
        {
            EXPECT_TRUE(std::isfinite(instance.measurement.published().a.shortTerm))
                << "measured before the offline block returned";
        }
        ASSERT_TRUE(waitForShortTerm(instance.measurement)) << "offline " << offline;
        const auto values = instance.measurement.published();
        EXPECT_GT(values.a.shortTerm, -40.0f);
        EXPECT_FALSE(std::isfinite(values.b.shortTerm)) << "silence shows nothing";
        if (offline)
        {
            EXPECT_FALSE(values.dropped) << "offline nothing is ever dropped";
        }

        instance.measurement.requestReset();
        instance.measurement.submit(channels, 0, {}, true);
        instance.measurement.submit(channels, 1, {}, true);
        EXPECT_FALSE(std::isfinite(instance.measurement.published().a.shortTerm)) << "reset forgets";
    }
}

TEST(MeasuringThread, AStarvedThreadDropsMeasurementNotTheCallAndSaysSo)
{
    // No registration: nothing drains the ring, as when the thread falls behind.
    PairMeasurement measurement;
    measurement.prepare(48000.0, 512);
    std::vector<float> block(512, 0.1f);
    const float* channels[] = {block.data(), block.data(), block.data(), block.data()};
    for (int i = 0; i < 200; ++i)
        measurement.submit(channels, 512, {}, false);
    EXPECT_TRUE(measurement.published().dropped);
    measurement.requestReset();
    measurement.service();
    EXPECT_FALSE(measurement.published().dropped) << "a reset clears the mark";
}
} // namespace
