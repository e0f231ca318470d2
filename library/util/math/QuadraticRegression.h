#pragma once

#include <array>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** The least-squares parabola y = a·x² + b·x + c through the points added.
    The fit is recomputed on every query. It is solved with x centred on the
    points' mean and scaled to −1..1, so that points far from x = 0 (say
    around 10,000, where x⁴ swamps the sums) are fitted as well as points
    near it; the terms are then expressed in x itself. Points with fewer than
    three distinct x do not determine a parabola: the terms, every value and
    the r-square are then 0. */
class QuadraticRegression
{
public:
    void addPoint(double x, double y);
    void addPoint(juce::Point<double> point);
    void addPoints(const juce::Array<juce::Point<double>>& pointsToAdd);
    void clear();

    /** True when more than two points are held (whatever their x). */
    bool enoughPoints() const;

    /** {a, b, c}. */
    std::array<double, 3> getTerms() const;
    double getA() const;
    double getB() const;
    double getC() const;

    double evaluate(double x) const;

    /** 1 − Σ(y − fit)² / Σ(y − mean y)²; 1 when every y is the same. */
    double getRSquare() const;

private:
    /** y = alpha·t² + beta·t + gamma with t = (x − centre) / scale. */
    struct Fit
    {
        bool valid = false;
        double centre = 0.0, scale = 1.0, alpha = 0.0, beta = 0.0, gamma = 0.0;

        double operator()(double x) const;
    };

    Fit fit() const;

    juce::Array<juce::Point<double>> points;
};
} // namespace tarvo
