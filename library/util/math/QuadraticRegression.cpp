/*
 * Fits a least-squares parabola to the stored points, recomputing it on every query. fit() checks
 * for three distinct x, centres x on their mean and divides by the largest distance from it, so t
 * lies in −1..1. It then sums powers of t against y and solves the 3×3 normal equations by
 * Cramer's rule. getTerms() multiplies the centred result back out into x, while evaluate() and
 * getRSquare() use the centred Fit directly.
 */
#include "util/math/QuadraticRegression.h"

#include <cmath>

namespace tarvo
{
namespace
{
// Keeps at most two distinct x seen so far and returns true at the first point whose x differs
// from both; for x = 1, 1, 2, 3 it returns at the 3, and an empty list gives false.
bool hasThreeDistinctX(const juce::Array<juce::Point<double>>& points)
{
    int distinct = 0;
    double seen[2] = {};
    for (const auto& p : points)
    {
        if ((distinct > 0 && p.x == seen[0]) || (distinct > 1 && p.x == seen[1]))
            continue;
        if (distinct == 2)
            return true;
        seen[distinct++] = p.x;
    }
    return false;
}
} // namespace

void QuadraticRegression::addPoint(double x, double y)
{
    points.add({x, y});
}

void QuadraticRegression::addPoint(juce::Point<double> point)
{
    points.add(point);
}

void QuadraticRegression::addPoints(const juce::Array<juce::Point<double>>& pointsToAdd)
{
    points.addArray(pointsToAdd);
}

void QuadraticRegression::clear()
{
    points.clearQuick();
}

bool QuadraticRegression::enoughPoints() const
{
    // Counts points, not distinct x: three points at one x pass here, although fit() then gives an
    // invalid Fit.
    return points.size() > 2;
}

double QuadraticRegression::Fit::operator()(double x) const
{
    if (!valid)
        return 0.0;
    const auto t = (x - centre) / scale;
    return (alpha * t + beta) * t + gamma;
}

QuadraticRegression::Fit QuadraticRegression::fit() const
{
    Fit result;
    if (!hasThreeDistinctX(points))
        return result;

    const auto n = static_cast<double>(points.size());
    for (const auto& p : points)
        result.centre += p.x;
    result.centre /= n;
    // Reset from the default 1 so the maximum can be taken; with three distinct x at least one
    // lies off the mean, so the scale ends above 0.
    result.scale = 0.0;
    for (const auto& p : points)
        result.scale = std::max(result.scale, std::abs(p.x - result.centre));

    // The normal equations in t, solved by Cramer's rule; with t in −1..1
    // their determinant no longer cancels away.
    double s40 = 0, s30 = 0, s20 = 0, s10 = 0, s21 = 0, s11 = 0, s01 = 0;
    const double s00 = n;
    for (const auto& p : points)
    {
        const auto t = (p.x - result.centre) / result.scale;
        const auto t2 = t * t;
        s40 += t2 * t2;
        s30 += t2 * t;
        s20 += t2;
        s10 += t;
        s21 += t2 * p.y;
        s11 += t * p.y;
        s01 += p.y;
    }
    const auto d =
        s40 * (s20 * s00 - s10 * s10) - s30 * (s30 * s00 - s10 * s20) + s20 * (s30 * s10 - s20 * s20);
    // The negated test also rejects a NaN determinant.
    if (!(d != 0.0 && std::isfinite(d)))
        return result;
    result.alpha =
        (s21 * (s20 * s00 - s10 * s10) - s11 * (s30 * s00 - s10 * s20) + s01 * (s30 * s10 - s20 * s20)) / d;
    result.beta =
        (s40 * (s11 * s00 - s01 * s10) - s30 * (s21 * s00 - s01 * s20) + s20 * (s21 * s10 - s11 * s20)) / d;
    result.gamma =
        (s40 * (s20 * s01 - s10 * s11) - s30 * (s30 * s01 - s10 * s21) + s20 * (s30 * s11 - s20 * s21)) / d;
    result.valid = true;
    return result;
}

std::array<double, 3> QuadraticRegression::getTerms() const
{
    const auto f = fit();
    if (!f.valid)
        return {0.0, 0.0, 0.0};
    // alpha·((x − m)/s)² + beta·(x − m)/s + gamma, multiplied out.
    const auto m = f.centre;
    const auto s = f.scale;
    // With x = 8, 10, 12 and y = x²: m = 10, s = 2, alpha = 4, beta = 40 and gamma = 100, giving a
    // = 1, b = 0 and c = 0.
    const auto a = f.alpha / (s * s);
    const auto b = f.beta / s - 2.0 * a * m;
    const auto c = f.gamma - f.beta * m / s + a * m * m;
    return {a, b, c};
}

double QuadraticRegression::getA() const
{
    return getTerms()[0];
}

double QuadraticRegression::getB() const
{
    return getTerms()[1];
}

double QuadraticRegression::getC() const
{
    return getTerms()[2];
}

double QuadraticRegression::evaluate(double x) const
{
    // Evaluated in the centred form, which keeps its precision far from 0.
    return fit()(x);
}

double QuadraticRegression::getRSquare() const
{
    const auto f = fit();
    if (!f.valid)
        return 0.0;

    double meanY = 0.0;
    for (const auto& p : points)
        meanY += p.y;
    // A valid fit has at least three points, so this divisor is never 0.
    meanY /= points.size();

    double residual = 0.0;
    double total = 0.0;
    for (const auto& p : points)
    {
        residual += (p.y - f(p.x)) * (p.y - f(p.x));
        total += (p.y - meanY) * (p.y - meanY);
    }
    return total == 0.0 ? 1.0 : 1.0 - residual / total;
}
} // namespace tarvo
