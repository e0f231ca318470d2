// Effects spread over a pool give exactly the single-threaded result, use
// the pool only for images with a side of at least 256 pixels, and never wait
// for a pool thread that is busy elsewhere.

#include "PixelBytes.h"
#include "util/image/ImageBlending.h"
#include "util/image/ImageEffects.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using tarvo::test::pixelsOf;
using PoolEffect = std::function<void(juce::Image&, juce::ThreadPool*)>;

// Returns each pool-capable effect as a name and a call taking the image and an optional pool, so
// every test can run the same effect with a pool and without one.
const std::vector<std::pair<const char*, PoolEffect>>& poolEffects()
{
    // Built once on first use and shared by all the tests; each lambda fixes its own arguments, so
    // the run with a pool and the run without it get the same parameters.
    static const std::vector<std::pair<const char*, PoolEffect>> effects = {
        {"vignette", [](juce::Image& i, juce::ThreadPool* p) { tarvo::vignette(i, 0.7f, 0.8f, 0.3f, p); }},
        {"sepia", [](juce::Image& i, juce::ThreadPool* p) { tarvo::sepia(i, p); }},
        {"blackAndWhite", [](juce::Image& i, juce::ThreadPool* p) { tarvo::blackAndWhite(i, p); }},
        {"soften", [](juce::Image& i, juce::ThreadPool* p) { tarvo::soften(i, p); }},
        {"sharpen", [](juce::Image& i, juce::ThreadPool* p) { tarvo::sharpen(i, p); }},
        {"gamma", [](juce::Image& i, juce::ThreadPool* p) { tarvo::gamma(i, 1.7f, p); }},
        {"invert", [](juce::Image& i, juce::ThreadPool* p) { tarvo::invert(i, p); }},
        {"contrast", [](juce::Image& i, juce::ThreadPool* p) { tarvo::contrast(i, 30.0f, p); }},
        {"brightnessContrast",
         [](juce::Image& i, juce::ThreadPool* p) { tarvo::brightnessContrast(i, -20.0f, 40.0f, p); }},
        {"hueSaturationLightness", [](juce::Image& i, juce::ThreadPool* p)
         { tarvo::hueSaturationLightness(i, 33.0f, 140.0f, -20.0f, p); }},
        {"gradientMap", [](juce::Image& i, juce::ThreadPool* p)
         { tarvo::gradientMap(i, juce::Colours::navy, juce::Colours::gold, p); }},
        {"fillColour",
         [](juce::Image& i, juce::ThreadPool* p) { tarvo::fillColour(i, juce::Colours::teal, p); }},
        {"blendImage",
         [](juce::Image& i, juce::ThreadPool* p)
         {
             // The source is made again on each call with seed 9, so both runs of blendImage blend
             // identical source pixels.
             const auto source = tarvo::test::patternImage(juce::Image::ARGB, 200, 300, 9);
             tarvo::blendImage(i, source, tarvo::BlendMode::overlay, 0.7f, {30, -20}, p);
         }},
        {"blendColour", [](juce::Image& i, juce::ThreadPool* p)
         { tarvo::blendColour(i, tarvo::BlendMode::softLight, juce::Colour(0x90a0b0c0u), p); }},
    };
    return effects;
}

// Each effect runs alone and on a three-thread pool, in both formats, and the bytes must match
// exactly.
TEST(EffectsOnAPool, GiveTheSingleThreadedResult)
{
    juce::ThreadPool pool(3);
    for (auto format : {juce::Image::ARGB, juce::Image::RGB})
        for (const auto& [name, effect] : poolEffects())
        {
            // Both sides are above the 256-pixel threshold, so the run with the pool takes the
            // pool path.
            auto alone = tarvo::test::patternImage(format, 301, 263, 3);
            // The copy gives the second run its own pixels, so the two runs cannot affect each
            // other.
            auto spread = alone.createCopy();
            effect(alone, nullptr);
            effect(spread, &pool);
            EXPECT_TRUE(pixelsOf(alone) == pixelsOf(spread)) << name << ", format " << format;
        }
}

/** Occupies the pool's only thread until released (or a minute has passed). */
struct BlockedPool
{
    // A single thread means the one blocking job takes the whole pool, and any job an effect
    // queues can only wait.
    juce::ThreadPool pool{1};
    std::atomic<bool> release{false};
    // It starts true and turns false only when the job ends, so a true reading after an effect
    // means the effect returned while the thread was still held.
    std::atomic<bool> jobRunning{true};

    BlockedPool()
    {
        pool.addJob(
            [this]
            {
                // The one-minute deadline lets an effect that waits on the pool fail the test
                // instead of hanging it.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!release && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                jobRunning = false;
            });
    }
    // Setting release ends the job's loop within about a millisecond, so tearing down the pool is
    // not held up for the full minute.
    ~BlockedPool() { release = true; }
};

TEST(EffectsOnAPool, SmallImagesRunOnTheCallingThread)
{
    for (const auto& [name, effect] : poolEffects())
    {
        // Each effect gets a fresh blocked pool, so the job counts checked below start at one.
        BlockedPool blocked;
        // At 255 × 255, neither side reaches the 256 threshold.
        auto image = tarvo::test::patternImage(juce::Image::ARGB, 255, 255);
        effect(image, &blocked.pool); // would wait for the blocked thread if it used the pool
        EXPECT_TRUE(blocked.jobRunning) << name;
        // One job is only the blocker, so any row work queued by the effect would raise the count.
        EXPECT_EQ(blocked.pool.getNumJobs(), 1) << name << " queued work for the pool";
    }
}

TEST(EffectsOnAPool, ImagesWithASideOf256OfferRowsToThePoolButDoThemAllWhileItIsBusy)
{
    if (juce::SystemStats::getNumCpus() < 2)
        GTEST_SKIP() << "one core: the caller does every row alone";
    // The two one-pixel-thin sizes show that one side of 256 is enough to offer rows to the pool.
    for (const auto& size : {std::pair{256, 1}, std::pair{1, 256}, std::pair{301, 700}})
    {
        BlockedPool blocked;
        auto image = tarvo::test::patternImage(juce::Image::ARGB, size.first, size.second);
        auto alone = image.createCopy();
        tarvo::sepia(alone, nullptr);
        tarvo::sepia(image, &blocked.pool); // must not wait for the blocked thread
        EXPECT_TRUE(blocked.jobRunning);
        // The test expects exactly one job beyond the blocker: the offered work stays queued while
        // the caller does every row itself.
        EXPECT_EQ(blocked.pool.getNumJobs(), 2) << "the rows were not offered to the pool";
        EXPECT_TRUE(pixelsOf(image) == pixelsOf(alone)) << size.first << " × " << size.second;
    }
}

TEST(EffectsOnAPool, InvertAndFillColourLeaveThePoolAlone)
{
    // No more work than moving the bytes: threads would only contend for memory.
    for (const auto& [name, effect] :
         {std::pair<const char*, PoolEffect>{"invert",
                                             [](juce::Image&i, juce::ThreadPool*p) { tarvo::invert(i, p); }},
          {"fillColour",
           [](juce::Image&i, juce::ThreadPool*p) { tarvo::fillColour(i, juce::Colours::teal, p); }}})
    {
        BlockedPool blocked;
        // 400 × 300 is above the threshold, so a count of one shows these two effects skip the
        // pool by choice and not because of size.
        auto image = tarvo::test::patternImage(juce::Image::ARGB, 400, 300);
        effect(image, &blocked.pool);
        EXPECT_EQ(blocked.pool.getNumJobs(), 1) << name;
    }
}
} // namespace
