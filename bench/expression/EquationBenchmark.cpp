// Evaluating an expression with two variables and one registered
// two-argument function: ours (a callable that gets its call-site number)
// against muParser's own Eval of the same expression with a plain function.
// Compare EvaluateOurs/EvaluateMuParser of the same run.

#include "util/expression/EquationParser.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

namespace
{
const char* const expression = "mix(a, b) * 0.5 + a * b - (a - b) / 3";

double plainMix(double a, double b)
{
    return a * 0.25 + b * 0.75;
}

void EvaluateOurs(benchmark::State& state)
{
    double a = 0.3;
    double b = 1.7;
    tarvo::EquationParser parser(expression);
    parser.addVariable("a", &a);
    parser.addVariable("b", &b);
    parser.addFunction("mix", [](int, double x, double y) { return x * 0.25 + y * 0.75; });
    for (auto _ : state)
    {
        a += 1.0e-9;
        benchmark::DoNotOptimize(parser.evaluate());
    }
    if (parser.hasError())
        state.SkipWithError(parser.getError().toRawUTF8());
}
BENCHMARK(EvaluateOurs);

void EvaluateMuParser(benchmark::State& state)
{
    double a = 0.3;
    double b = 1.7;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineFun("mix", plainMix, false);
    parser.SetExpr(expression);
    for (auto _ : state)
    {
        a += 1.0e-9;
        benchmark::DoNotOptimize(parser.Eval());
    }
}
BENCHMARK(EvaluateMuParser);
} // namespace

BENCHMARK_MAIN();
