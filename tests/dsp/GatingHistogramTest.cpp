// The gating of the integrated loudness, block by block, against the
// formula: the gated mean of the blocks' energies, unrounded.

#include "dsp/GatingHistogram.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace
{
using namespace tarvo::dsp;

/** The gating as the formula has it, over a plain list of block loudnesses. */
double gatedLoudness(const std::vector<double>& blocks)
{
    double sum = 0.0;
    int n = 0;
    for (const double l : blocks)
        if (l > -70.0)
        {
            sum += meanSquareOf(l);
            ++n;
        }
    const double gate = loudnessOf(sum / n) - 10.0;
    sum = 0.0;
    n = 0;
    for (const double l : blocks)
        if (l > -70.0 && l > gate)
        {
            sum += meanSquareOf(l);
            ++n;
        }
    return loudnessOf(sum / n);
}

double histogramLoudness(const std::vector<double>& blocks)
{
    GatingHistogram histogram;
    for (const double l : blocks)
        histogram.add(meanSquareOf(l));
    return loudnessOf(histogram.gatedMeanSquare());
}

struct GatingCase
{
    const char* name;
    std::vector<double> blocks; // LUFS
};

// Named in the test's description rather than dumped as bytes.
void PrintTo(const GatingCase& c, std::ostream* out)
{
    *out << c.name;
}

const GatingCase gatingCases[] = {
    // Values inside a bin are kept exactly, not as the bin's centre.
    {"WithinOneBin", {-23.04, -23.01, -23.09}},
    {"SpreadOverBins", {-12.3, -18.77, -23.01, -23.04, -30.5, -31.0}},
    // The absolute gate drops blocks at and below -70 before the relative gate is found.
    {"AbsoluteGate", {-20.0, -20.0, -70.0, -75.0, -200.0, -69.95}},
    // The relative gate (about -31.8 here) falls far from any block.
    {"RelativeGateBetweenBlocks", {-20.0, -21.0, -22.0, -40.0, -45.0, -50.0}},
    // Louder than the bins reach: still counted with its own energy.
    {"LouderThanTheTopBin", {35.0, 31.2, 29.95}},
};

class Gating : public testing::TestWithParam<GatingCase>
{
};

TEST_P(Gating, MatchesTheFormulaUnrounded)
{
    EXPECT_NEAR(histogramLoudness(GetParam().blocks), gatedLoudness(GetParam().blocks), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Gating, testing::ValuesIn(gatingCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Gating, TheBinOfTheRelativeGateCountsAsAWholeByItsMean)
{
    // Ten blocks at -20 put the relative gate near -30.72, in the bin
    // [-30.8, -30.7); two more blocks in that bin, one on each side of the
    // gate, go in or out together as their mean lies above or below it.
    struct Pair
    {
        double above, below;
        bool kept;
    };
    for (const auto& pair : {Pair{-30.701, -30.73, true}, Pair{-30.702, -30.79, false}})
    {
        std::vector<double> blocks(10, -20.0);
        blocks.push_back(pair.above);
        blocks.push_back(pair.below);
        double sum = 10.0 * meanSquareOf(-20.0) + meanSquareOf(pair.above) + meanSquareOf(pair.below);
        const double gate = loudnessOf(sum / 12.0) - 10.0;
        ASSERT_GT(pair.above, gate);
        ASSERT_LT(pair.below, gate);
        ASSERT_TRUE(gate > -30.8 && pair.above < -30.7 && pair.below > -30.8);

        const double expected = pair.kept ? loudnessOf(sum / 12.0) : -20.0;
        EXPECT_NEAR(histogramLoudness(blocks), expected, 1e-9) << pair.above << ", " << pair.below;
    }
}

TEST(Gating, NothingAboveTheAbsoluteGateIsEmpty)
{
    GatingHistogram histogram;
    EXPECT_TRUE(histogram.empty());
    histogram.add(0.0);
    histogram.add(meanSquareOf(-70.0));
    histogram.add(meanSquareOf(-90.0));
    EXPECT_TRUE(histogram.empty());
    EXPECT_EQ(histogram.gatedMeanSquare(), 0.0);
    histogram.add(meanSquareOf(-69.9));
    EXPECT_FALSE(histogram.empty());
    histogram.clear();
    EXPECT_TRUE(histogram.empty());
}
} // namespace
