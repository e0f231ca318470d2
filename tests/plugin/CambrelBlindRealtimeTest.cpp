/*
 * Runs 60 processBlock calls of 512 samples while blind playback gets a play request every sixth
 * block and a stop at block 40. It sums the allocations, deallocations and locks that a
 * RealtimeWatch records inside each call, and all three totals must be zero.
 */
#include "BlindTest.h"
#include "CambrelAudioProcessor.h"
#include "RealtimeWatch.h"

#include <gtest/gtest.h>

namespace
{
using cambrel::Source;

TEST(BlindPlaybackRealtime, SwitchesNeitherAllocateNorLockOnTheAudioThread)
{
    CambrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    auto& blind = processor.getBlindPlayback();

    // Requests land between blocks and inside every phase: fade-out, fade-in and steady.
    const Source requests[] = {Source::a, Source::b, Source::b, Source::a, Source::b};
    tarvo::vst2host::RealtimeViolations seen;
    for (int block = 0; block < 60; ++block)
    {
        // block / 6 < 5 puts one request from the array at each of blocks 0, 6, 12, 18 and 24.
        if (block % 6 == 0 && block / 6 < 5)
            blind.play(requests[block / 6]);
        if (block == 40)
            blind.stop();
        buffer.clear();
        // The watch starts after the request and the buffer clear, so only processBlock itself is
        // measured.
        tarvo::vst2host::RealtimeWatch watch;
        processor.processBlock(buffer, midi);
        watch.stop();
        const auto v = watch.violations();
        seen.allocations += v.allocations;
        seen.deallocations += v.deallocations;
        seen.locks += v.locks;
    }
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.deallocations, 0);
    EXPECT_EQ(seen.locks, 0);
}
} // namespace
