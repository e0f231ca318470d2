// The least-squares parabola: exact data by hand, GSL's linear least squares
// (gsl_multifit_linear) on random data, data far from x = 0, and too few points.

#include "util/math/QuadraticRegression.h"

#include "PointList.h"

#include <gsl/gsl_multifit.h>
#include <gtest/gtest.h>
#include <random>

namespace
{
using tarvo::test::Points;

/** GSL's fit of y = a·x² + b·x + c, as {a, b, c}. */
std::array<double, 3> gslFit(const Points& points)
{
    const auto n = static_cast<size_t>(points.size());
    auto* x = gsl_matrix_alloc(n, 3);
    auto* y = gsl_vector_alloc(n);
    auto* c = gsl_vector_alloc(3);
    auto* covariance = gsl_matrix_alloc(3, 3);
    auto* work = gsl_multifit_linear_alloc(n, 3);
    for (size_t i = 0; i < n; ++i)
    {
        const auto& p = points.getReference(static_cast<int>(i));
        // The design matrix columns are 1, x and x², in that order. GSL's coefficient vector
        // therefore comes back as c, b, a.
        gsl_matrix_set(x, i, 0, 1.0);
        gsl_matrix_set(x, i, 1, p.x);
        gsl_matrix_set(x, i, 2, p.x * p.x);
        gsl_vector_set(y, i, p.y);
    }
    double chiSquare = 0.0;
    gsl_multifit_linear(x, y, c, covariance, &chiSquare, work);
    // Reversed into the {a, b, c} order that getTerms uses.
    const std::array<double, 3> terms{gsl_vector_get(c, 2), gsl_vector_get(c, 1), gsl_vector_get(c, 0)};
    gsl_multifit_linear_free(work);
    gsl_matrix_free(covariance);
    gsl_vector_free(c);
    gsl_vector_free(y);
    gsl_matrix_free(x);
    return terms;
}

// Points lie about 0.37 apart with ±0.1 jitter in x and ±noise in y. The parabola is evaluated at
// the unshifted t while x is offset + t, so the offset moves the data along x without changing its
// y values.
Points noisyParabola(std::mt19937& random, int n, double offset, double a, double b, double c, double noise)
{
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    Points points;
    for (int i = 0; i < n; ++i)
    {
        const auto t = i * 0.37 + 0.1 * jitter(random);
        points.add({offset + t, a * t * t + b * t + c + noise * jitter(random)});
    }
    return points;
}

void expectRelativelyNear(double got, double expected, double tolerance, const std::string& what)
{
    // The tolerance scales with |expected| above 1 and stays absolute below it. A term near zero
    // is therefore held to 1e-9, not to a vanishing bound.
    EXPECT_NEAR(got, expected, tolerance * std::max(1.0, std::abs(expected))) << what;
}

TEST(QuadraticRegression, ExactParabolaGivesItsTermsAndRSquareOne)
{
    tarvo::QuadraticRegression regression;
    // Six distinct x on exact data: the least-squares parabola is the data's own parabola, so the
    // terms and an R² of 1 hold up to rounding.
    for (double x : {-2.0, -1.0, 0.0, 0.5, 3.0, 4.0})
        regression.addPoint(x, 2 * x * x - 3 * x + 1);
    ASSERT_TRUE(regression.enoughPoints());
    const auto terms = regression.getTerms();
    EXPECT_NEAR(terms[0], 2.0, 1e-12);
    EXPECT_NEAR(terms[1], -3.0, 1e-12);
    EXPECT_NEAR(terms[2], 1.0, 1e-12);
    EXPECT_NEAR(regression.getA(), 2.0, 1e-12);
    EXPECT_NEAR(regression.getB(), -3.0, 1e-12);
    EXPECT_NEAR(regression.getC(), 1.0, 1e-12);
    // 2·100 − 3·10 + 1 = 171.
    EXPECT_NEAR(regression.evaluate(10.0), 171.0, 1e-9);
    EXPECT_NEAR(regression.getRSquare(), 1.0, 1e-12);
}

TEST(QuadraticRegression, AgreesWithGslOnRandomData)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> term(-5.0, 5.0);
    // Three points are the fewest that fix a parabola; there the fit passes through them exactly.
    for (int n : {3, 4, 10, 100, 1000})
    {
        // C++ leaves the evaluation order of the four term(random) arguments unspecified. Which
        // draw becomes offset, a, b or c may therefore vary, but both fits see the same points.
        const auto points =
            noisyParabola(random, n, term(random), term(random), term(random), term(random), 2.0);
        tarvo::QuadraticRegression regression;
        regression.addPoints(points);
        const auto terms = regression.getTerms();
        const auto expected = gslFit(points);
        for (size_t i = 0; i < 3; ++i)
            expectRelativelyNear(terms[i], expected[i], 1e-9,
                                 std::to_string(n) + " points, term " + std::to_string(i));
    }
}

TEST(QuadraticRegression, RSquareByItsDefinition)
{
    // (0, 0), (1, 2), (2, 3), (3, 9), solved by hand: y = x² − 0.2·x + 0.3, with
    // residuals −0.3, 0.9, −0.9, 0.3 (squares 1.8) about a total of 45 around the mean 3.5.
    tarvo::QuadraticRegression regression;
    regression.addPoints(Points{{0, 0}, {1, 2}, {2, 3}, {3, 9}});
    EXPECT_NEAR(regression.getA(), 1.0, 1e-12);
    EXPECT_NEAR(regression.getB(), -0.2, 1e-12);
    EXPECT_NEAR(regression.getC(), 0.3, 1e-12);
    // 1 − 1.8/45 = 0.96.
    EXPECT_NEAR(regression.getRSquare(), 1.0 - 1.8 / 45.0, 1e-12);

    tarvo::QuadraticRegression flat;
    flat.addPoints(Points{{0, 4}, {1, 4}, {2, 4}, {5, 4}});
    // Constant y makes the total sum of squares zero. The test fixes that this perfect constant
    // fit reports exactly 1.
    EXPECT_EQ(flat.getRSquare(), 1.0);
    EXPECT_NEAR(flat.getC(), 4.0, 1e-12);
}

TEST(QuadraticRegression, PointsFarFromZeroFitAsWellAsNearIt)
{
    // The same noisy data shifted by 10,000: the parabola's shape must not change.
    for (double offset : {1.0e4, 1.0e5})
    {
        // Reseeded each round, so near holds the same data for both offsets.
        std::mt19937 random(5);
        const auto near = noisyParabola(random, 50, 0.0, 2.0, -3.0, 1.0, 0.5);
        Points far;
        for (const auto& p : near)
            far.add({p.x + offset, p.y});

        tarvo::QuadraticRegression nearFit, farFit;
        nearFit.addPoints(near);
        farFit.addPoints(far);
        // Only a is unchanged by a shift in x; b and c depend on the offset. The shape is
        // therefore compared through a and through the values at matching points.
        expectRelativelyNear(farFit.getA(), nearFit.getA(), 1e-9, "a");
        for (const auto& p : near)
            expectRelativelyNear(farFit.evaluate(p.x + offset), nearFit.evaluate(p.x), 1e-9, "value");
        EXPECT_NEAR(farFit.getRSquare(), nearFit.getRSquare(), 1e-9);

        // GSL on the raw x loses digits here itself; the terms agree to what it keeps.
        const auto expected = gslFit(far);
        const auto terms = farFit.getTerms();
        for (size_t i = 0; i < 3; ++i)
            expectRelativelyNear(terms[i], expected[i], 1e-6, "term " + std::to_string(i));
    }
}

TEST(QuadraticRegression, FewerThanThreeDistinctXGiveZero)
{
    // The cases are none, one and two points, three points on one x, and four points on two x. The
    // last two have more than two points, so enoughPoints is true even though the terms stay zero.
    const Points cases[] = {
        {}, {{1, 2}}, {{1, 2}, {3, 4}}, {{1, 2}, {1, 3}, {1, 4}}, {{1, 2}, {5, 3}, {1, 4}, {5, 0}},
    };
    for (const auto& points : cases)
    {
        tarvo::QuadraticRegression regression;
        regression.addPoints(points);
        EXPECT_EQ(regression.enoughPoints(), points.size() > 2);
        EXPECT_EQ(regression.getTerms(), (std::array<double, 3>{0.0, 0.0, 0.0}))
            << points.size() << " points";
        EXPECT_EQ(regression.evaluate(2.0), 0.0);
        // Without a fit, R² is 0 as well.
        EXPECT_EQ(regression.getRSquare(), 0.0);
    }
}

TEST(QuadraticRegression, ClearForgetsThePoints)
{
    tarvo::QuadraticRegression regression;
    regression.addPoints(Points{{0, 1}, {1, 2}, {2, 5}});
    // After clear, enoughPoints is false even though three points were added before.
    regression.clear();
    EXPECT_FALSE(regression.enoughPoints());
    regression.addPoint(juce::Point<double>(0, 0));
    regression.addPoint(1, 1);
    regression.addPoint(2, 4);
    // The earlier points fit y = x² + 1 and the new ones y = x². Both have a = 1, so c alone tells
    // which points were used.
    EXPECT_NEAR(regression.getA(), 1.0, 1e-12);
    EXPECT_NEAR(regression.getC(), 0.0, 1e-12);
}
} // namespace
