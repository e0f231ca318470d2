#include "util/expression/EquationParser.h"

#include "util/expression/CallSiteRewriter.h"

#include <cmath>
#include <map>
#include <muParser.h>
#include <vector>

namespace tarvo
{
namespace
{
/** What the parser passes back to a function: the adapter to call and the
    number of the call site. An entry with no adapter belongs to no call
    site of the current expression. */
struct CallSite
{
    EquationParser::Callback* adapter = nullptr;
    int number = 0;
};

[[noreturn]] void failWithoutCallSite()
{
    throw mu::ParserError("Function called outside a known call site");
}

template <typename Adapter> Adapter& adapterOf(void* data)
{
    auto* site = static_cast<CallSite*>(data);
    if (site->adapter == nullptr)
        failWithoutCallSite();
    return *static_cast<Adapter*>(site->adapter);
}

int siteOf(void* data)
{
    return static_cast<CallSite*>(data)->number;
}

double call0(void* data)
{
    return adapterOf<EquationParser::Callback0>(data).callable(siteOf(data));
}

double call1(void* data, double a)
{
    return adapterOf<EquationParser::Callback1>(data).callable(siteOf(data), a);
}

double call2(void* data, double a, double b)
{
    return adapterOf<EquationParser::Callback2>(data).callable(siteOf(data), a, b);
}

double call3(void* data, double a, double b, double c)
{
    return adapterOf<EquationParser::Callback3>(data).callable(siteOf(data), a, b, c);
}

double call4(void* data, double a, double b, double c, double d)
{
    return adapterOf<EquationParser::Callback4>(data).callable(siteOf(data), a, b, c, d);
}

double remainder(double left, double right)
{
    return std::fmod(left, right);
}
} // namespace

/** The parser and what ties its functions to their call sites. muParser calls
    a function with its caller data only, so every call site of the current
    expression gets an alias of its own (see CallSiteRewriter), registered
    with caller data naming the adapter and the site.

    The caller's definitions live in a parser of their own; each compilation
    copies it and adds the aliases of one expression, so no alias outlives
    its expression, and a compilation that fails leaves the last one intact. */
struct EquationParser::Engine
{
    struct Function
    {
        Callback* adapter;
        int arity;
    };

    /** One compiled expression: the parser with its aliases, the sites they
        name and the rewriting that made them. */
    struct Compiled
    {
        mu::Parser parser;
        std::vector<std::unique_ptr<CallSite>> sites; // one per alias; the parser points at them
        CallSiteRewriter rewriter;

        /** The parser's message as it would read for the text the caller
            gave: aliases named by their functions, positions in that text. */
        juce::String messageFor(const mu::ParserError& failure, const std::string& expression) const
        {
            if (failure.GetCode() == mu::ecGENERIC)
                return juce::String(rewriter.restoreNames(failure.GetMsg()));
            const mu::ParserError restated(failure.GetCode(), rewriter.restoreNames(failure.GetToken()),
                                           expression, rewriter.originalPosition(failure.GetPos()));
            return juce::String(restated.GetMsg());
        }
    };

    static void define(mu::Parser& parser, const std::string& name, int arity, CallSite* site)
    {
        switch (arity)
        {
        case 0:
            parser.DefineFunUserData(name, call0, site, false);
            break;
        case 1:
            parser.DefineFunUserData(name, call1, site, false);
            break;
        case 2:
            parser.DefineFunUserData(name, call2, site, false);
            break;
        case 3:
            parser.DefineFunUserData(name, call3, site, false);
            break;
        default:
            parser.DefineFunUserData(name, call4, site, false);
            break;
        }
    }

    std::vector<std::string> namesInUse() const
    {
        std::vector<std::string> names;
        for (const auto& entry : definitions.GetVar())
            names.push_back(entry.first);
        for (const auto& entry : definitions.GetConst())
            names.push_back(entry.first);
        for (const auto& entry : definitions.GetFunDef())
            names.push_back(entry.first);
        return names;
    }

    /** Numbers the call sites of the text and hands a copy of the definitions
        the text in which each call names its own alias. On success the result
        replaces the compiled expression and the message is empty; otherwise
        the message tells why, and the compiled expression stays. */
    juce::String compile(const std::string& text)
    {
        auto next = std::make_unique<Compiled>();
        next->parser = definitions;
        next->rewriter.rewrite(
            text, [this](const std::string& name) { return functions.count(name) > 0; }, namesInUse());
        try
        {
            const auto& calls = next->rewriter.getCalls();
            for (size_t k = 0; k < calls.size(); ++k)
            {
                const auto& function = functions.at(calls[k].function);
                next->sites.push_back(std::make_unique<CallSite>(CallSite{function.adapter, calls[k].site}));
                define(next->parser, next->rewriter.aliasFor(k), function.arity, next->sites.back().get());
            }
            // Refuses a text that its aliases made too long, as it refuses one
            // written too long.
            next->parser.SetExpr(next->rewriter.getRewritten());
        }
        catch (const mu::ParserError& refusal)
        {
            return next->messageFor(refusal, text);
        }
        compiled = std::move(next);
        expression = text;
        hasExpression = true;
        return {};
    }

    mu::Parser definitions; // the caller's names; functions under their own names lend only their checks
    std::unique_ptr<Compiled> compiled = std::make_unique<Compiled>();
    std::string expression; // the one compiled
    bool hasExpression = false;
    juce::String failure; // why the expression could not be compiled with the latest definitions
    std::map<std::string, Function> functions;
    CallSite noCallSite; // behind the functions' own names
};

EquationParser::EquationParser()
    : engine(std::make_unique<Engine>())
{
}

EquationParser::EquationParser(const juce::String& expression)
    : EquationParser()
{
    try
    {
        engine->definitions.DefineOprt("%", remainder, mu::prMUL_DIV, mu::oaLEFT, false);
    }
    catch (const mu::ParserError&)
    {
    }
    setEquation(expression);
}

EquationParser::~EquationParser() = default;

void EquationParser::setEquation(const juce::String& expression)
{
    const auto text = expression.toStdString();
    try
    {
        // The parser judges the text as given first, so its own refusals
        // (too long, for one) read in the caller's terms.
        mu::Parser check(engine->definitions);
        check.SetExpr(text);
    }
    catch (const mu::ParserError& failure)
    {
        error = juce::String(failure.GetMsg());
        return;
    }
    const auto message = engine->compile(text);
    if (message.isNotEmpty())
        error = message;
    else
        engine->failure = {};
}

double EquationParser::evaluate()
{
    if (engine->failure.isNotEmpty())
    {
        error = engine->failure;
        return 0.0;
    }
    try
    {
        return engine->compiled->parser.Eval();
    }
    catch (const mu::ParserError& failure)
    {
        error = engine->compiled->messageFor(failure, engine->expression);
        return 0.0;
    }
}

void EquationParser::recompile()
{
    if (engine->hasExpression)
        engine->failure = engine->compile(engine->expression);
}

void EquationParser::addVariable(const juce::String& name, double* storage)
{
    if (storage == nullptr)
        return;
    try
    {
        engine->definitions.DefineVar(name.toStdString(), storage);
    }
    catch (const mu::ParserError&)
    {
        return;
    }
    recompile();
}

void EquationParser::addConstant(const juce::String& name, double value)
{
    try
    {
        engine->definitions.DefineConst(name.toStdString(), value);
    }
    catch (const mu::ParserError&)
    {
        return;
    }
    recompile();
}

void EquationParser::registerFunction(const juce::String& name, std::unique_ptr<Callback> adapter, int arity)
{
    const auto functionName = name.toStdString();
    try
    {
        // Under its own name the function only lends the parser its checks
        // (valid name, no conflict); calls go through the aliases.
        Engine::define(engine->definitions, functionName, arity, &engine->noCallSite);
    }
    catch (const mu::ParserError&)
    {
        return;
    }
    engine->functions[functionName] = {adapter.get(), arity};
    callbacks.add(adapter.release());
    // An expression that cannot take the function any more (its aliases make
    // it too long) reports that at evaluation.
    recompile();
}

void EquationParser::addFunction(const juce::String& name, std::function<double(int)> function)
{
    registerFunction(name, std::make_unique<Callback0>(std::move(function)), 0);
}

void EquationParser::addFunction(const juce::String& name, std::function<double(int, double)> function)
{
    registerFunction(name, std::make_unique<Callback1>(std::move(function)), 1);
}

void EquationParser::addFunction(const juce::String& name,
                                 std::function<double(int, double, double)> function)
{
    registerFunction(name, std::make_unique<Callback2>(std::move(function)), 2);
}

void EquationParser::addFunction(const juce::String& name,
                                 std::function<double(int, double, double, double)> function)
{
    registerFunction(name, std::make_unique<Callback3>(std::move(function)), 3);
}

void EquationParser::addFunction(const juce::String& name,
                                 std::function<double(int, double, double, double, double)> function)
{
    registerFunction(name, std::make_unique<Callback4>(std::move(function)), 4);
}
} // namespace tarvo
