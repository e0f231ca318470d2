/*
 * Checks TrapezoidIntegrator, which sums the area of straight segments between points taken in the
 * order given. Cases cover hand-worked shapes, adding points one by one, and clear() starting
 * afresh, so that no area spans the gap back to the last point before it.
 */
#include "util/math/TrapezoidIntegrator.h"

#include "PointList.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::test::Points;

TEST(TrapezoidIntegrator, AreasByHand)
{
    struct Case
    {
        const char* name;
        Points points;
        double integral;
    };
    // Uneven steps: (2 + 4)/2 · 0.5 = 1.5, then 4 · 2.5 = 10. Widths follow the given order, so
    // going backwards gives 1 · (0 − 2) = −2, and a negative y gives −2 · 2 = −4.
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 1}, {2, 0}}, 1.0},
        {"no points", {}, 0.0},
        {"single point", {{3, 7}}, 0.0},
        {"uneven steps", {{0, 2}, {0.5, 4}, {3, 4}}, 1.5 + 10.0},
        {"below zero", {{0, -2}, {2, -2}}, -4.0},
        {"backwards in x", {{2, 1}, {0, 1}}, -2.0},
    };
    for (const auto& c : cases)
    {
        tarvo::TrapezoidIntegrator integrator;
        integrator.addPoints(c.points);
        EXPECT_DOUBLE_EQ(integrator.getIntegral(), c.integral) << c.name;
    }
}

TEST(TrapezoidIntegrator, PointsOneByOneAndClearStartsAfresh)
{
    tarvo::TrapezoidIntegrator integrator;
    integrator.addPoint(0.0, 0.0);
    integrator.addPoint(juce::Point<double>(1.0, 1.0));
    integrator.addPoint(2.0, 0.0);
    EXPECT_DOUBLE_EQ(integrator.getIntegral(), 1.0);

    integrator.clear();
    EXPECT_EQ(integrator.getIntegral(), 0.0);
    integrator.addPoint(10.0, 5.0); // a first point again: no area from x = 2
    EXPECT_EQ(integrator.getIntegral(), 0.0);
    integrator.addPoint(11.0, 5.0);
    // Only the span from 10 to 11 counts: 5 · 1 = 5.
    EXPECT_DOUBLE_EQ(integrator.getIntegral(), 5.0);
}
} // namespace
