// The natural cubic spline: small cases by hand and GSL's natural spline
// (gsl_interp_cspline) on random points.

#include "util/math/CubicSpline.h"

#include "PointList.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>
#include <gtest/gtest.h>
#include <random>

namespace
{
using tarvo::test::Points;

TEST(CubicSpline, ThroughAPeakIsSymmetricAndHitsItsPoints)
{
    // With natural end conditions M0 = M2 = 0, the middle second derivative solves 4·M1 = 6·(0 −
    // 2·1 + 0) = −12. That gives M1 = −3, half of which is the c1 = −3/2 used below.
    const tarvo::CubicSpline spline(Points{{0, 0}, {1, 1}, {2, 0}});
    EXPECT_DOUBLE_EQ(spline.interpolate(0.0), 0.0);
    EXPECT_DOUBLE_EQ(spline.interpolate(1.0), 1.0);
    EXPECT_DOUBLE_EQ(spline.interpolate(2.0), 0.0);
    // Data symmetric about x = 1 give a symmetric natural spline, so points at equal distance
    // either side of the peak must agree.
    for (double d : {0.1, 0.25, 0.5, 0.9, 1.5})
        EXPECT_NEAR(spline.interpolate(1.0 - d), spline.interpolate(1.0 + d), 1e-12) << d;
    // By hand: c1 = −3/2, so on [0, 1] y = 1.5·x − 0.5·x³: 0.6875 at 0.5.
    EXPECT_NEAR(spline.interpolate(0.5), 0.6875, 1e-12);
}

TEST(CubicSpline, TwoPointsGiveTheStraightLineAlsoBeyondThem)
{
    // Two points leave the natural spline no curvature: the line y = 2x + 1 through (1, 3) and (3,
    // 7). The samples −2 and 10 check that outside the points it continues the same line.
    const tarvo::CubicSpline spline(Points{{1, 3}, {3, 7}});
    for (double x : {-2.0, 1.0, 1.5, 2.0, 3.0, 10.0})
        EXPECT_NEAR(spline.interpolate(x), 2.0 * x + 1.0, 1e-12) << x;
}

TEST(CubicSpline, ExtrapolatesTheOuterSegmentsCubics)
{
    // First segment y = 1.5·t − 0.5·t³ (t = x), −1 at x = −1; last segment
    // y = 1 − 1.5·t² + 0.5·t³ (t = x − 1), −1 at x = 3.
    const tarvo::CubicSpline spline(Points{{0, 0}, {1, 1}, {2, 0}});
    // The first cubic is continued rather than a tangent line. The tangent would give 1.5·(−1) =
    // −1.5 here, not −1.
    EXPECT_NEAR(spline.interpolate(-1.0), -1.0, 1e-12);
    // With t = 2: 1 − 1.5·4 + 0.5·8 = −1.
    EXPECT_NEAR(spline.interpolate(3.0), -1.0, 1e-12);
}

TEST(CubicSpline, FewerThanTwoPointsGiveZero)
{
    // Both return exactly 0 everywhere, including at the single point's own x = 2, where its y is
    // 5.
    const tarvo::CubicSpline empty(Points{});
    const tarvo::CubicSpline single(Points{{2, 5}});
    for (double x : {-1.0, 0.0, 2.0, 9.0})
    {
        EXPECT_EQ(empty.interpolate(x), 0.0);
        EXPECT_EQ(single.interpolate(x), 0.0);
    }
}

TEST(CubicSpline, AgreesWithGslsNaturalSplineOnRandomPoints)
{
    // GSL's default error handler aborts the process. Turning it off makes a failing GSL call
    // return a code, which the ASSERT below reports.
    gsl_set_error_handler_off();
    std::mt19937 random(13);
    // Every step is at least 0.01, so the x stay strictly increasing, as gsl_interp_init requires.
    std::uniform_real_distribution<double> step(0.01, 3.0);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    for (int n : {3, 4, 7, 20, 200})
    {
        Points points;
        std::vector<double> xs, ys;
        double x = value(random);
        for (int i = 0; i < n; ++i)
        {
            xs.push_back(x);
            ys.push_back(value(random));
            points.add({xs.back(), ys.back()});
            x += step(random);
        }
        const tarvo::CubicSpline spline(points);
        auto* interpolation = gsl_interp_alloc(gsl_interp_cspline, static_cast<size_t>(n));
        auto* accelerator = gsl_interp_accel_alloc();
        ASSERT_EQ(gsl_interp_init(interpolation, xs.data(), ys.data(), static_cast<size_t>(n)), GSL_SUCCESS);

        std::uniform_real_distribution<double> inside(xs.front(), xs.back());
        for (int k = 0; k < 500; ++k)
        {
            // The first n samples are the knots themselves and the rest lie inside their range.
            // GSL's evaluation rejects points outside the knots, so none are taken there.
            const auto at = k < n ? xs[static_cast<size_t>(k)] : inside(random);
            const auto expected = gsl_interp_eval(interpolation, xs.data(), ys.data(), at, accelerator);
            const auto got = spline.interpolate(at);
            // The tolerance is relative for values above 1 in size and absolute 1e-9 below that.
            EXPECT_NEAR(got, expected, 1e-9 * std::max(1.0, std::abs(expected))) << n << " points at " << at;
        }
        gsl_interp_accel_free(accelerator);
        gsl_interp_free(interpolation);
    }
}
} // namespace
