#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** The running integral of a sampled curve by the trapezoid rule: each point
    after the first adds the area between it and the one before. */
class TrapezoidIntegrator
{
public:
    /** Forgets the points and the integral. */
    void clear();

    void addPoint(double x, double y);
    void addPoint(juce::Point<double> point);
    void addPoints(const juce::Array<juce::Point<double>>& points);

    /** 0 until a second point has been added. */
    double getIntegral() const;

private:
    bool firstPoint = true;
    double lastX = 0.0;
    double lastY = 0.0;
    double integral = 0.0;
};
} // namespace tarvo
