#pragma once

namespace tarvo
{
/** The largest number of trials binomialTailProbability takes. */
constexpr int maxBinomialTrials = 10000;

/** The chance of k or more successes in n trials when each succeeds with
    probability 1/2: what a listener who only guesses scores at least, so the
    one-sided p-value of k right answers out of n. 12 of 16 gives 0.0384.

    Exact up to rounding: for n up to 62 the sum of the binomial coefficients
    is an exact integer divided by 2^n; above that each term comes from its
    logarithm in long double. k <= 0 gives 1, k > n gives 0. NaN when n is
    negative or above maxBinomialTrials. */
double binomialTailProbability(int k, int n);
} // namespace tarvo
