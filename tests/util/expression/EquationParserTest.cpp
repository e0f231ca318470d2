// The equation parser: values, the remainder operator, variables, constants,
// caller functions with their call-site numbers, and the error messages.

#include "util/expression/EquationParser.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <muParser.h>
#include <vector>

namespace
{
using tarvo::EquationParser;

// One expression text with the value it must evaluate to, with no error set.
struct ValueCase
{
    const char* expression;
    double expected;
};

TEST(EquationParser, EvaluatesWithTheRemainderOperatorOfTheExpressionConstructor)
{
    // Traced: "-7 % 3" gives -1 and "7 % -3" gives 1, so the sign follows the left operand. "2 * 7
    // % 4" is 14 % 4 = 2 and "7 % 4 * 2" is 3 * 2 = 6, so % shares the level of * and groups from
    // the left, as "20 % 7 % 4" = 6 % 4 = 2 shows. "1 + 7 % 4" = 4 puts it above +, and "2^3 % 5"
    // = 8 % 5 = 3 puts it below ^. The last cases check that ordinary syntax still works beside
    // it.
    const std::vector<ValueCase> cases = {
        {"7 % 3", 1.0},      {"-7 % 3", -1.0},      {"7 % -3", 1.0},     {"2 * 7 % 4", 2.0},
        {"7 % 4 * 2", 6.0},  {"1 + 7 % 4", 4.0},    {"7.5 % 2", 1.5},    {"2^3 % 5", 3.0},
        {"20 % 7 % 4", 2.0}, {"(1 + 2) * 4", 12.0}, {"sin(0) + 2", 2.0}, {"_pi > 3 ? 1 : 2", 1.0},
    };
    // A fresh parser per case, so that the error flag of one case cannot carry over into the next.
    for (const auto& c : cases)
    {
        EquationParser parser(c.expression);
        EXPECT_DOUBLE_EQ(parser.evaluate(), c.expected) << c.expression;
        EXPECT_FALSE(parser.hasError()) << c.expression << ": " << parser.getError();
    }

    // A zero divisor yields NaN; only the value is checked here, not the error flag.
    EquationParser byZero("5 % 0");
    EXPECT_TRUE(std::isnan(byZero.evaluate()));
}

TEST(EquationParser, WithoutAnExpressionAtConstructionThereIsNoRemainderOperator)
{
    // Built empty and given the text later, the parser does not know %: the failed evaluation
    // returns 0.0 and sets the error.
    EquationParser parser;
    parser.setEquation("7 % 3");
    EXPECT_EQ(parser.evaluate(), 0.0);
    EXPECT_TRUE(parser.hasError());

    // The next text evaluates normally (7 - 3 = 4), although the flag from the earlier failure is
    // still set.
    parser.setEquation("7 - 3");
    EXPECT_EQ(parser.evaluate(), 4.0);
    EXPECT_TRUE(parser.hasError()); // an error stays until the object goes
}

TEST(EquationParser, ReadsVariablesAtEachEvaluationAndKnowsConstants)
{
    double x = 2.0;
    EquationParser parser("x * k + 1");
    // The variable is bound by address and read again on every evaluation: 2 * 10 + 1 = 21, then
    // -1 * 10 + 1 = -9 once x has changed.
    parser.addVariable("x", &x);
    parser.addConstant("k", 10.0);
    EXPECT_EQ(parser.evaluate(), 21.0);
    x = -1.0;
    EXPECT_EQ(parser.evaluate(), -9.0);
    EXPECT_FALSE(parser.hasError());
}

TEST(EquationParser, DefinitionErrorsAreIgnoredSilently)
{
    double x = 1.0;
    EquationParser parser("1");
    // Every definition here is refused: a null address, names starting with a digit or holding a
    // blank, a name already taken by the constant k, and an empty function name. None of them sets
    // the error flag, and "1" still evaluates.
    parser.addVariable("y", nullptr);
    parser.addVariable("1bad", &x);
    parser.addConstant("has space", 1.0);
    parser.addConstant("k", 1.0);
    parser.addVariable("k", &x); // taken by a constant
    parser.addFunction("", [](int) { return 1.0; });
    parser.addFunction("9f", [](int, double a) { return a; });
    EXPECT_FALSE(parser.hasError());
    EXPECT_EQ(parser.evaluate(), 1.0);

    // y was never defined because of its null address, so it is an unknown name at evaluation: 0.0
    // and an error.
    parser.setEquation("y + 1");
    EXPECT_EQ(parser.evaluate(), 0.0);
    EXPECT_TRUE(parser.hasError());
}

TEST(EquationParser, CallsFunctionsOfEveryArityWithTheirArguments)
{
    // The leading int of each function is the call-site number, unused here. Sum traced: 1000 + 2
    // * 100 + (3 - 4) + 1 * 2 * 3 + (1 + 2 * 3 - 4) = 1208.
    EquationParser parser("f0() + f1(2) + f2(3, 4) + f3(1, 2, 3) + f4(1, 2, 3, 4)");
    parser.addFunction("f0", [](int) { return 1000.0; });
    parser.addFunction("f1", [](int, double a) { return a * 100; });
    parser.addFunction("f2", [](int, double a, double b) { return a - b; });
    parser.addFunction("f3", [](int, double a, double b, double c) { return a * b * c; });
    parser.addFunction("f4", [](int, double a, double b, double c, double d) { return a + b * c - d; });
    EXPECT_EQ(parser.evaluate(), 1000.0 + 200.0 - 1.0 + 6.0 + 3.0);
    EXPECT_FALSE(parser.hasError()) << parser.getError();
}

/** Records the call-site number of every call, in the order of the calls. */
struct SiteRecorder
{
    // Appended to by the function from one(), once per call.
    std::vector<int> sites;
    // The returned function captures this, so the recorder must outlive every evaluation of a
    // parser that holds it. It returns its argument unchanged.
    std::function<double(int, double)> one()
    {
        return [this](int site, double a)
        {
            sites.push_back(site);
            return a;
        };
    }
};

struct SiteCase
{
    const char* expression;
    std::vector<int> sitesInCallOrder;
};

TEST(EquationParser, NumbersCallSitesInTheOrderTheCompiledExpressionRunsThem)
{
    // Numbers go to calls in the order they run, not the order they are written: in "f(f(1))" the
    // inner call runs first and gets 0, and in "f(1 + f(2) * f(3))" the outer call is 2. Only f
    // records, so g's call does not show. In the case with the blank, the text fails as a whole,
    // and not even f(2) runs.
    const std::vector<SiteCase> cases = {
        {"f(1) + f(2)", {0, 1}},
        {"f(f(1))", {0, 1}},
        {"f(1) * f(2) + f(3)", {0, 1, 2}},
        {"f(1 + f(2) * f(3))", {0, 1, 2}},
        {"1 + g(f(2), f(3))", {0, 1}},
        {"f(2)+f (3)", {}}, // a blank before the parenthesis is no call
        {"x + f(1) - 2e-3 * f(.5)", {0, 1}},
    };
    for (const auto& c : cases)
    {
        SiteRecorder recorder;
        double x = 1.0;
        EquationParser parser(c.expression);
        parser.addVariable("x", &x);
        parser.addFunction("f", recorder.one());
        parser.addFunction("g", [](int, double a, double b) { return a + b; });
        // Three evaluations give the same list, so the numbers are fixed per call site and are not
        // a counter that keeps growing.
        for (int evaluation = 0; evaluation < 3; ++evaluation)
        {
            recorder.sites.clear();
            parser.evaluate();
            EXPECT_EQ(recorder.sites, c.sitesInCallOrder) << c.expression << " evaluation " << evaluation;
        }
    }
}

TEST(EquationParser, ACallKeepsItsNumberWhenBranchesSkipOthers)
{
    double choice = 1.0;
    std::map<int, double> lastArgument;
    EquationParser parser("choice ? f(10) : f(20) + f(30)");
    parser.addVariable("choice", &choice);
    parser.addFunction("f",
                       [&](int site, double a)
                       {
                           // The map keeps the last argument seen at each site number.
                           lastArgument[site] = a;
                           return a;
                       });
    EXPECT_EQ(parser.evaluate(), 10.0);
    choice = 0.0;
    EXPECT_EQ(parser.evaluate(), 50.0);
    // With choice 1 only f(10) runs; with 0, f(20) + f(30) = 50 runs. Across both runs each call
    // kept its own number, 0, 1 and 2, although each evaluation skipped some of the calls.
    EXPECT_EQ(lastArgument, (std::map<int, double>{{0, 10.0}, {1, 20.0}, {2, 30.0}}));
}

TEST(EquationParser, FunctionsAddedAfterTheExpressionAreNumberedToo)
{
    SiteRecorder recorder;
    EquationParser parser;
    // The text is set before h exists. Numbering still applies once h is added, and a new text
    // starts again at 0.
    parser.setEquation("h(1) + h(2)");
    parser.addFunction("h", recorder.one());
    EXPECT_EQ(parser.evaluate(), 3.0);
    EXPECT_EQ(recorder.sites, (std::vector<int>{0, 1}));

    recorder.sites.clear();
    parser.setEquation("h(5)");
    EXPECT_EQ(parser.evaluate(), 5.0);
    EXPECT_EQ(recorder.sites, std::vector<int>{0});
    EXPECT_FALSE(parser.hasError());
}

// A plain two-argument function, without the call-site number, for the reference muParser parser.
double plainSum(double a, double b)
{
    return a + b;
}

TEST(EquationParser, ErrorsReadAsMuParserSaysThemAboutTheTextAsWritten)
{
    // The expected message is muParser's own for the same text, with "f"
    // defined as a plain function.
    const char* expressions[] = {
        "f(1)",
        "f(1,2,3)",
        "1 + f(1)",
        "f(1,2) + f(3)",
        "undefinedName + 1",
        "(1",
        "1 +",
        "f(1,2) + @",
        "2f(1,2)",
        "f(1,2))",
        "f(f(1,2))",
        "f(1,2) f(3,4)",
        "sin(f(1,2), 3)",
        "\"f(\" + f(1,2)",
        ")",
        "",
        "_a0(1) + f(1,2)",
        "f(1,2) + _a",
        "_a0 f(1,2)",
        "f(1,2)) + _b0(2)",
    };
    // For each text, muParser's own message is taken first, with f as a plain function. The
    // assertion makes sure that every text really fails there.
    for (const auto* expression : expressions)
    {
        std::string expected;
        try
        {
            mu::Parser reference;
            reference.DefineFun("f", plainSum, false);
            reference.SetExpr(expression);
            reference.Eval();
        }
        catch (const mu::ParserError& failure)
        {
            expected = failure.GetMsg();
        }
        ASSERT_FALSE(expected.empty()) << expression;

        // This parser gets the same f with the call-site number, and it evaluates another text
        // with calls before the failing one, so the message must not draw on the earlier text.
        EquationParser parser;
        parser.addFunction("f", [](int, double a, double b) { return a + b; });
        parser.setEquation("f(1,2) + f(3,4) + 1"); // names for its calls are no longer known after it
        parser.evaluate();
        parser.setEquation(expression);
        // A failed evaluation returns 0.0. Its message must match muParser's word for word,
        // positions included.
        EXPECT_EQ(parser.evaluate(), 0.0) << expression;
        EXPECT_TRUE(parser.hasError()) << expression;
        EXPECT_EQ(parser.getError().toStdString(), expected) << expression;
    }
}

TEST(EquationParser, ACallWithTooFewArgumentsFailsWithZero)
{
    EquationParser parser("f(1)");
    parser.addFunction("f", [](int, double a, double b) { return a + b; });
    EXPECT_EQ(parser.evaluate(), 0.0);
    // Position 3 counts from 0 in the text as written: it is the closing parenthesis of "f(1)".
    EXPECT_EQ(parser.getError(), "Too few parameters for function \"f\" at expression position 3");
}

TEST(EquationParser, AnExpressionTooLongIsRefusedAndTheEarlierOneStays)
{
    EquationParser parser("1 + 1");
    // 20000 copies of "1+" plus "1" make 40001 characters, past muParser's length limit.
    // setEquation sets the error and keeps "1 + 1", which still gives 2.
    parser.setEquation(juce::String::repeatedString("1+", 20000) + "1");
    EXPECT_TRUE(parser.hasError());
    EXPECT_EQ(parser.evaluate(), 2.0);
}
// Joins count copies of piece with separator between them: ("f(1)", 3, "+") gives
// "f(1)+f(1)+f(1)". A count of 0 gives an empty string.
std::string repeated(const std::string& piece, int count, const std::string& separator)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? separator : "") + piece;
    return text;
}

TEST(EquationParser, AThousandCallsInAFewKilobytesEachKeepTheirSite)
{
    SiteRecorder recorder;
    // 1000 calls of 4 characters and 999 plus signs make 4999 characters.
    const auto expression = repeated("f(1)", 1000, "+");
    ASSERT_LT(expression.size(), 5000u);
    EquationParser parser(expression);
    parser.addFunction("f", recorder.one());
    EXPECT_EQ(parser.evaluate(), 1000.0);
    EXPECT_FALSE(parser.hasError()) << parser.getError();
    ASSERT_EQ(recorder.sites.size(), 1000u);
    // Each call's number equals its position in the text, from 0 to 999.
    for (int k = 0; k < 1000; ++k)
        EXPECT_EQ(recorder.sites[size_t(k)], k);
}

TEST(EquationParser, NamesThatLookLikeCallSiteNamesStayTheCallersOwn)
{
    // The caller's own _a0 and _a must keep their values: 5 + 1 * 7 + 2 = 14, with the two calls
    // still numbered 0 and 1.
    double a0 = 5.0, a = 7.0;
    SiteRecorder recorder;
    EquationParser parser("_a0 + f(1) * _a + f(2)");
    parser.addVariable("_a0", &a0);
    parser.addVariable("_a", &a);
    parser.addFunction("f", recorder.one());
    EXPECT_EQ(parser.evaluate(), 5.0 + 7.0 + 2.0);
    EXPECT_FALSE(parser.hasError()) << parser.getError();
    EXPECT_EQ(recorder.sites, (std::vector<int>{0, 1}));
}

/** muParser's message for a text longer than it takes. */
std::string tooLongMessage()
{
    try
    {
        mu::Parser reference;
        // A text one character over mu::MaxLenExpression. The message stays empty if muParser
        // accepts it.
        reference.SetExpr(std::string(mu::MaxLenExpression + 1, '1'));
    }
    catch (const mu::ParserError& failure)
    {
        return failure.GetMsg();
    }
    return {};
}

TEST(EquationParser, ATextThatItsCallSiteNamesMakeTooLongFailsAsTooLong)
{
    // Shorter than the limit as written, longer once every call has a name of its own.
    const auto expression = repeated("f()", 4990, "+");
    ASSERT_LT(expression.size(), size_t(mu::MaxLenExpression));
    ASSERT_FALSE(tooLongMessage().empty());

    EquationParser parser("2 + 3");
    parser.addFunction("f", [](int) { return 1.0; });
    // With f known before the text, setEquation reports the error itself, and the earlier "2 + 3"
    // still evaluates to 5.
    parser.setEquation(expression);
    EXPECT_EQ(parser.getError().toStdString(), tooLongMessage());
    EXPECT_EQ(parser.evaluate(), 5.0); // the earlier expression stays, as for a text written too long

    // A function registered after the text: the evaluation reports it.
    EquationParser later;
    later.setEquation(expression);
    later.addFunction("f", [](int) { return 1.0; });
    // Here the length error appears only at evaluation, which returns 0.0 because there is no
    // earlier text to fall back on.
    EXPECT_EQ(later.evaluate(), 0.0);
    EXPECT_EQ(later.getError().toStdString(), tooLongMessage());
}
} // namespace
