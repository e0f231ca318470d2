#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace tarvo
{
/** The natural cubic spline (second derivative 0 at both ends) through points
    given in strictly increasing x. Outside the points the first or the last
    segment's cubic is extrapolated. Fewer than two points give no segments,
    and every value is then 0. */
class CubicSpline
{
public:
    explicit CubicSpline(const juce::Array<juce::Point<double>>& points);

    double interpolate(double x) const;

private:
    /** y = a + b·t + c·t² + d·t³ with t = x − start. */
    struct Segment
    {
        double start, a, b, c, d;
    };

    std::vector<Segment> segments;
};
} // namespace tarvo
