// Sets arbitrary text as an expression with a variable and two functions
// defined, evaluates it twice and checks the call-site numbers: every call
// passes a number below the count of calls, the same ones each time.

#include "util/expression/EquationParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    if (!juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return 0;
    const auto expression = juce::String::fromUTF8(text, static_cast<int>(size));

    std::vector<int> sites;
    double x = 1.5;
    tarvo::EquationParser parser(expression);
    parser.addVariable("x", &x);
    parser.addFunction("f",
                       [&](int site, double a, double b)
                       {
                           sites.push_back(site);
                           return a - b;
                       });
    parser.addFunction("g",
                       [&](int site, double a)
                       {
                           sites.push_back(site);
                           return a * 2;
                       });
    parser.evaluate();
    const auto first = sites;
    sites.clear();
    parser.evaluate();

    const auto calls = expression.length(); // every call takes at least two characters
    for (auto site : sites)
        if (site < 0 || site >= calls)
        {
            std::fprintf(stderr, "call-site number %d out of range\n", site);
            std::abort();
        }
    if (sites != first)
    {
        std::fprintf(stderr, "call-site numbers differ between evaluations\n");
        std::abort();
    }
    return 0;
}
