// Matching going on restarts the integrated loudness, and only that: the
// readout's windows and the peaks go on.

#include "dsp/SourcePairLoudness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Ten 4800-frame blocks per second, 0.1 s each at 48 kHz. 4800 frames hold exactly 100 cycles of 1
// kHz, so restarting the sine at phase 0 in each block leaves no seam.
void feedTone(tarvo::dsp::SourcePairLoudness& meter, float amplitude, double seconds)
{
    std::vector<float> tone(4800);
    const float* channels[] = {tone.data(), tone.data(), tone.data(), tone.data()};
    for (int step = 0; step < seconds * 10; ++step)
    {
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = amplitude * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / 48000.0f);
        meter.process(channels, 4800);
    }
}

TEST(GatingRestart, ForgetsTheIntegratedLoudnessAndKeepsWindowsAndPeaks)
{
    tarvo::dsp::SourcePairLoudness meter;
    meter.prepare(48000.0);
    feedTone(meter, 0.5f, 10.0); // about -9 LUFS
    const auto loud = meter.source(0);
    ASSERT_TRUE(std::isfinite(loud.integrated));

    // Between the two tones: the integrated loudness is cleared, while the short-term value and
    // the true peak are checked unchanged.
    meter.restartGating();
    const auto restarted = meter.source(0);
    EXPECT_FALSE(restarted.hasGatedBlock);
    EXPECT_EQ(restarted.integrated, tarvo::dsp::SourceLoudness::none);
    EXPECT_EQ(restarted.shortTerm, loud.shortTerm);
    EXPECT_EQ(restarted.truePeak, loud.truePeak);

    // Had the loud blocks been kept, the quiet ones would lie 20 LU under them, below the relative
    // gate 10 LU down, and the reading would stay at the loud level.
    feedTone(meter, 0.05f, 10.0); // 20 dB lower
    const auto quiet = meter.source(0);
    EXPECT_NEAR(quiet.integrated, loud.integrated - 20.0f, 0.1f) << "nothing of the loud part is left";
    EXPECT_EQ(quiet.truePeak, loud.truePeak) << "the peak since the last reset stays";
}
} // namespace
