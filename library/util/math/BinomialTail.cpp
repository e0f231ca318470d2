#include "BinomialTail.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvo
{
namespace
{
// 2^62 and C(62, 31) still fit in 64 bits, so up to here the tail is an exact integer.
constexpr int largestExactTrials = 62;

double exactTail(int k, int n)
{
    // Row n of Pascal's triangle, C(n, i) for i = 0..n, built row by row.
    std::uint64_t row[largestExactTrials + 1] = {1};
    for (int m = 1; m <= n; ++m)
        for (int i = m; i > 0; --i)
            row[i] += row[i - 1];

    std::uint64_t sum = 0;
    for (int i = k; i <= n; ++i)
        sum += row[i];
    return static_cast<double>(std::ldexp(static_cast<long double>(sum), -n));
}

double logarithmicTail(int k, int n)
{
    const auto logTotal = static_cast<long double>(n) * std::log(2.0L);
    const auto logFactorialN = std::lgamma(static_cast<long double>(n) + 1.0L);
    long double sum = 0.0L;
    for (int i = k; i <= n; ++i)
        sum += std::exp(logFactorialN - std::lgamma(static_cast<long double>(i) + 1.0L) -
                        std::lgamma(static_cast<long double>(n - i) + 1.0L) - logTotal);
    return static_cast<double>(std::fmin(sum, 1.0L));
}
} // namespace

double binomialTailProbability(int k, int n)
{
    if (n < 0 || n > maxBinomialTrials)
        return std::numeric_limits<double>::quiet_NaN();
    if (k <= 0)
        return 1.0;
    if (k > n)
        return 0.0;
    return n <= largestExactTrials ? exactTail(k, n) : logarithmicTail(k, n);
}
} // namespace tarvo
