// The meter runs on the audio thread: after prepare() it neither allocates
// nor locks, whatever it is fed and however long it runs.

#include "LoudnessSignals.h"
#include "RealtimeWatch.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

TEST(LoudnessRealtime, ProcessingAndReadingNeverAllocateOrLockOverALongRun)
{
    constexpr double rate = 8000.0; // the longest run for the time
    // One second of material at every level the gating histogram keeps, and
    // beyond it at both ends, with now and then a sample that is not finite.
    std::vector<float> second = variedMaterial(rate, 3, 1.0).left;
    std::vector<float> scaled(second.size());
    SourcePairLoudness meter;
    meter.prepare(rate);

    tarvo::vst2host::RealtimeViolations violations;
    std::uint64_t stepsSeen = 0;
    bool sawNaN = false;
    std::thread audioThread(
        [&]
        {
            tarvo::vst2host::RealtimeWatch watch;
            // 40 minutes of audio: -120 to +60 dB in 0.3 dB steps, and back.
            for (int k = 0; k < 2400; ++k)
            {
                const int level = k < 1200 ? k : 2399 - k;
                const auto gain = static_cast<float>(amplitudeOf(-120.0 + 0.15 * level));
                for (size_t i = 0; i < second.size(); ++i)
                    scaled[i] = gain * second[i];
                if (k % 97 == 0)
                    scaled[static_cast<size_t>(k) % scaled.size()] = std::numeric_limits<float>::quiet_NaN();
                for (size_t start = 0; start < scaled.size();)
                {
                    const auto n =
                        std::min(scaled.size() - start, static_cast<size_t>(1 + (k * 37 + start) % 700));
                    // B's right channel missing.
                    const float* at[4] = {scaled.data() + start, scaled.data() + start, second.data() + start,
                                          nullptr};
                    meter.process(at, static_cast<int>(n));
                    for (int s = 0; s < 2; ++s)
                        sawNaN = sawNaN || std::isnan(meter.source(s).integrated);
                    start += n;
                }
            }
            stepsSeen = meter.stepsCompleted();
            watch.stop();
            violations = watch.violations();
        });
    audioThread.join();

    EXPECT_EQ(stepsSeen, 24000u);
    EXPECT_FALSE(sawNaN);
    EXPECT_EQ(violations.allocations, 0);
    EXPECT_EQ(violations.deallocations, 0);
    EXPECT_EQ(violations.locks, 0);
    EXPECT_TRUE(meter.source(0).hasGatedBlock);
    EXPECT_GT(meter.source(0).truePeak, 30.0f);
}
} // namespace
