/*
 * Checks binomialTailProbability(k, n), the chance of at least k successes in n trials with p =
 * 0.5, against two separate GSL references: the upper-tail distribution function and a plain sum
 * of point probabilities. Up to 50 trials every k must agree to a relative 1e-12. Larger n, up to
 * maxBinomialTrials, must agree to 1e-9. Hand-worked values fix the edges: k outside 0..n, n = 0,
 * and n negative or too large.
 */
#include "util/math/BinomialTail.h"

#include <cmath>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

namespace
{
using tarvo::binomialTailProbability;

// GSL's upper tail P(X > k - 1) = P(X >= k); for k = 0 it is the whole distribution.
double gslTail(int k, int n)
{
    // Any k at or below zero covers every outcome. Handling it here also keeps k - 1 from going
    // negative before the cast to unsigned, where it would wrap to a huge value.
    if (k <= 0)
        return 1.0;
    return gsl_cdf_binomial_Q(static_cast<unsigned>(k - 1), 0.5, static_cast<unsigned>(n));
}

// The same tail by adding GSL's point probabilities, a second reference that
// shares nothing with GSL's incomplete beta function.
double gslSummedPdf(int k, int n)
{
    double sum = 0.0;
    // Adds from i = n downwards, so for k above n/2 the small far-tail terms are summed before the
    // larger ones. Callers here pass only k >= 0.
    for (int i = n; i >= k; --i)
        sum += gsl_ran_binomial_pdf(static_cast<unsigned>(i), 0.5, static_cast<unsigned>(n));
    return sum;
}

TEST(BinomialTail, MatchesGslForEveryScoreOfFiveToFiftyTrials)
{
    for (int n = 5; n <= 50; ++n)
        for (int k = 0; k <= n; ++k)
        {
            const auto ours = binomialTailProbability(k, n);
            // The tolerance is relative to the reference itself, so a tiny tail must match as
            // closely as a large one. For k = n = 50 the tail is 2^-50, about 8.9e-16, and the
            // allowed error is about 8.9e-28.
            EXPECT_NEAR(ours, gslTail(k, n), 1e-12 * gslTail(k, n)) << k << " of " << n;
            EXPECT_NEAR(ours, gslSummedPdf(k, n), 1e-12 * gslSummedPdf(k, n)) << k << " of " << n;
        }
}

TEST(BinomialTail, MatchesGslBeyondTheExactRange)
{
    // For n = 1000 the picks of k are 1, 250, 500, 501, 550, 999 and 1000: the bulk, the centre
    // and just above it, 5% above it, and the far tail.
    for (const int n : {63, 100, 1000, tarvo::maxBinomialTrials})
        for (const int k : {1, n / 4, n / 2, n / 2 + 1, n / 2 + n / 20, n - 1, n})
        {
            const auto reference = gslSummedPdf(k, n);
            // Near the bottom of double's range a relative bound means little, so there only
            // smallness is checked. For n = k = 1000 the tail is 2^-1000, about 9.3e-302.
            if (reference < 1e-300)
                EXPECT_LT(binomialTailProbability(k, n), 1e-300) << k << " of " << n;
            else
                EXPECT_NEAR(binomialTailProbability(k, n), reference, 1e-9 * reference) << k << " of " << n;
        }
}

TEST(BinomialTail, KnownValuesAndEdges)
{
    // C(16,12) + C(16,13) + C(16,14) + C(16,15) + C(16,16) = 1820 + 560 + 120 + 16 + 1 = 2517
    // outcomes out of 2^16.
    EXPECT_NEAR(binomialTailProbability(12, 16), 0.0384063720703125, 1e-15); // 2517 / 65536
    // Exact equality holds because the single outcome of all 16 successes, 2^-16, is representable
    // as a double.
    EXPECT_EQ(binomialTailProbability(16, 16), std::ldexp(1.0, -16));
    EXPECT_EQ(binomialTailProbability(0, 16), 1.0);
    EXPECT_EQ(binomialTailProbability(-3, 16), 1.0);
    EXPECT_EQ(binomialTailProbability(17, 16), 0.0);
    EXPECT_EQ(binomialTailProbability(0, 0), 1.0);
    EXPECT_EQ(binomialTailProbability(1, 0), 0.0);
    // A negative trial count, or one above maxBinomialTrials, gives NaN rather than a probability.
    EXPECT_TRUE(std::isnan(binomialTailProbability(1, -1)));
    EXPECT_TRUE(std::isnan(binomialTailProbability(1, tarvo::maxBinomialTrials + 1)));
}
} // namespace
