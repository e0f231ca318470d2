// The alignment analysis may run on the audio thread (offline renders): after
// prepare() it neither allocates nor locks, whatever it is fed.

#include "AlignmentSignals.h"
#include "RealtimeWatch.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

// Only the lambda runs under the RealtimeWatch, so prepare(), building the signals and the checks
// after join() stay out of what is counted. Results are copied into outer variables and checked
// after the thread ends, which keeps the test framework's own work out of the watched span.
TEST(AlignmentRealtime, ProcessingAndReadingNeverAllocateOrLock)
{
    for (const double rate : {8000.0, 48000.0, 192000.0})
    {
        // A delayed copy (every step of an estimate runs), then bad samples, silence and an estimate switched
        // off and on.
        const long second = static_cast<long>(rate);
        Stereo a = noiseSource(11, 8 * second);
        // B is A held back 317 frames and scaled by -0.5, which the checks below expect back as
        // Alignment{317, true} and a difference gain of 2.
        Stereo b = delayedCopy(a, 317, -0.5);
        // The NaN sits at 5 s and the infinities below start at 6 s, so both reach the analysis
        // only in the second feed, after the first estimate has been read.
        a.left[static_cast<size_t>(5 * second)] = std::numeric_limits<float>::quiet_NaN();
        std::fill(b.right.begin() + 6 * second, b.right.end(), std::numeric_limits<float>::infinity());
        AlignmentAnalysis analysis;
        analysis.prepare(rate);
        analysis.setEstimating(true);

        // The sizes cycle and none divides the others: 37, 480 and 1021 are odd, and the second
        // pair mixes a 4096-frame block with a single frame.
        const std::vector<int> oddBlocks{37, 480, 1021}, evenAndOne{4096, 1};
        tarvo::vst2host::RealtimeViolations violations;
        Alignment found;
        float gain = 0.0f;
        std::thread audioThread(
            [&]
            {
                tarvo::vst2host::RealtimeWatch watch;
                feed(analysis, a, b, 0, 4 * second, oddBlocks);
                found = analysis.alignment();
                gain = analysis.differenceGain();
                analysis.setEstimating(false);
                analysis.setEstimating(true);
                analysis.restore(found);
                analysis.reset();
                feed(analysis, a, b, 4 * second, 8 * second, evenAndOne);
                // All four channel pointers are null, fed as ten quarter-second blocks, 2.5 s in
                // all.
                const float* silent[4] = {nullptr, nullptr, nullptr, nullptr};
                for (int i = 0; i < 10; ++i)
                    analysis.process(silent, static_cast<int>(second / 4));
                // The value is discarded: the call is made so that reading the null depth is
                // watched as well.
                static_cast<void>(analysis.nullDepthDecibels());
                watch.stop();
                violations = watch.violations();
            });
        audioThread.join();

        EXPECT_EQ(found, (Alignment{317, true})) << rate;
        EXPECT_NEAR(gain, 2.0f, 2e-4f) << rate;
        EXPECT_EQ(analysis.analysesRun(), 7u + 7u + 5u) << rate;
        EXPECT_EQ(violations.allocations, 0) << rate;
        EXPECT_EQ(violations.deallocations, 0) << rate;
        EXPECT_EQ(violations.locks, 0) << rate;
    }
}
} // namespace
