/*
 * Accumulates a trapezoid-rule integral point by point, keeping only the previous point and the
 * running sum.
 */
#include "util/math/TrapezoidIntegrator.h"

namespace tarvo
{
void TrapezoidIntegrator::clear()
{
    firstPoint = true;
    lastX = 0.0;
    lastY = 0.0;
    integral = 0.0;
}

void TrapezoidIntegrator::addPoint(double x, double y)
{
    // Points (0, 1) then (2, 3) add 2·(1 + 3)/2 = 4; an x below the previous one subtracts area.
    if (firstPoint)
        firstPoint = false;
    else
        integral += (x - lastX) * (y + lastY) / 2.0;
    lastX = x;
    lastY = y;
}

void TrapezoidIntegrator::addPoint(juce::Point<double> point)
{
    addPoint(point.x, point.y);
}

void TrapezoidIntegrator::addPoints(const juce::Array<juce::Point<double>>& points)
{
    for (const auto& point : points)
        addPoint(point);
}

double TrapezoidIntegrator::getIntegral() const
{
    return integral;
}
} // namespace tarvo
