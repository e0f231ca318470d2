#include "util/math/CubicSpline.h"

#include <algorithm>

namespace tarvo
{
CubicSpline::CubicSpline(const juce::Array<juce::Point<double>>& points)
{
    const auto n = static_cast<size_t>(points.size());
    if (n < 2)
        return;

    // The tridiagonal system for the second-order coefficients c, solved
    // forwards (l, mu, z) and back substituted.
    std::vector<double> x(n), a(n), h(n - 1), l(n), mu(n), z(n), c(n);
    for (size_t i = 0; i < n; ++i)
    {
        x[i] = points.getReference(static_cast<int>(i)).x;
        a[i] = points.getReference(static_cast<int>(i)).y;
    }
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = x[i + 1] - x[i];

    l[0] = 1.0;
    mu[0] = 0.0;
    z[0] = 0.0;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const auto alpha = 3.0 / h[i] * (a[i + 1] - a[i]) - 3.0 / h[i - 1] * (a[i] - a[i - 1]);
        l[i] = 2.0 * (x[i + 1] - x[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha - h[i - 1] * z[i - 1]) / l[i];
    }
    l[n - 1] = 1.0;
    z[n - 1] = 0.0;
    c[n - 1] = 0.0;

    segments.resize(n - 1);
    for (size_t j = n - 1; j-- > 0;)
    {
        c[j] = z[j] - mu[j] * c[j + 1];
        const auto b = (a[j + 1] - a[j]) / h[j] - h[j] * (c[j + 1] + 2.0 * c[j]) / 3.0;
        const auto d = (c[j + 1] - c[j]) / (3.0 * h[j]);
        segments[j] = {x[j], a[j], b, c[j], d};
    }
}

double CubicSpline::interpolate(double x) const
{
    if (segments.empty())
        return 0.0;

    // The segment before the first one that starts at or after x; the first
    // segment before all of them, the last one beyond all starts.
    const auto next =
        std::lower_bound(segments.begin(), segments.end(), x,
                         [](const Segment& segment, double value) { return segment.start < value; });
    const auto& segment = next == segments.begin() ? segments.front() : *std::prev(next);
    const auto t = x - segment.start;
    return segment.a + t * (segment.b + t * (segment.c + t * segment.d));
}
} // namespace tarvo
