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
    with caller data naming the adapter and the site. */
struct EquationParser::Engine
{
    struct Function
    {
        Callback* adapter;
        int arity;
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

    /** Numbers the call sites of the accepted expression and hands the
        parser the text in which each call names its own alias. */
    void compile()
    {
        rewriter.rewrite(expression, [this](const std::string& name) { return functions.count(name) > 0; });
        const auto& calls = rewriter.getCalls();
        for (size_t k = 0; k < calls.size(); ++k)
        {
            if (k == sites.size())
            {
                sites.push_back(std::make_unique<CallSite>());
                aliasArity.push_back(-1);
            }
            const auto& function = functions.at(calls[k].function);
            sites[k]->adapter = function.adapter;
            sites[k]->number = calls[k].site;
            if (aliasArity[k] != function.arity)
            {
                define(parser, CallSiteRewriter::aliasFor(k), function.arity, sites[k].get());
                aliasArity[k] = function.arity;
            }
        }
        for (size_t k = calls.size(); k < sites.size(); ++k)
            sites[k]->adapter = nullptr;
        parser.SetExpr(rewriter.getRewritten());
    }

    /** The parser's message as it would read for the text the caller gave:
        aliases named by their functions, positions in the original text. */
    juce::String messageFor(const mu::ParserError& failure) const
    {
        if (failure.GetCode() == mu::ecGENERIC)
            return juce::String(rewriter.restoreNames(failure.GetMsg()));
        const mu::ParserError restated(failure.GetCode(), rewriter.restoreNames(failure.GetToken()),
                                       expression, rewriter.originalPosition(failure.GetPos()));
        return juce::String(restated.GetMsg());
    }

    mu::Parser parser;
    std::string expression; // the last one the parser accepted
    bool hasExpression = false;
    std::map<std::string, Function> functions;
    CallSiteRewriter rewriter;
    std::vector<std::unique_ptr<CallSite>> sites; // one per alias, kept for the parser's lifetime
    std::vector<int> aliasArity;                  // the argument count each alias is defined with
    CallSite noCallSite;                          // behind the functions' own names
};

EquationParser::EquationParser()
    : engine(std::make_unique<Engine>())
{
}

EquationParser::EquationParser(const juce::String& expression)
    : EquationParser()
{
    setEquation(expression);
    try
    {
        engine->parser.DefineOprt("%", remainder, mu::prMUL_DIV, mu::oaLEFT, false);
    }
    catch (const mu::ParserError&)
    {
    }
}

EquationParser::~EquationParser() = default;

void EquationParser::setEquation(const juce::String& expression)
{
    const auto text = expression.toStdString();
    try
    {
        // The parser judges the text as given first, so its own refusals
        // (too long, for one) read in the caller's terms.
        engine->parser.SetExpr(text);
    }
    catch (const mu::ParserError& failure)
    {
        error = juce::String(failure.GetMsg());
        return;
    }
    engine->expression = text;
    engine->hasExpression = true;
    try
    {
        engine->compile();
    }
    catch (const mu::ParserError& failure)
    {
        error = engine->messageFor(failure);
    }
}

double EquationParser::evaluate()
{
    try
    {
        return engine->parser.Eval();
    }
    catch (const mu::ParserError& failure)
    {
        error = engine->messageFor(failure);
        return 0.0;
    }
}

void EquationParser::addVariable(const juce::String& name, double* storage)
{
    if (storage == nullptr)
        return;
    try
    {
        engine->parser.DefineVar(name.toStdString(), storage);
    }
    catch (const mu::ParserError&)
    {
    }
}

void EquationParser::addConstant(const juce::String& name, double value)
{
    try
    {
        engine->parser.DefineConst(name.toStdString(), value);
    }
    catch (const mu::ParserError&)
    {
    }
}

void EquationParser::registerFunction(const juce::String& name, std::unique_ptr<Callback> adapter, int arity)
{
    const auto functionName = name.toStdString();
    try
    {
        // Under its own name the function only lends the parser its checks
        // (valid name, no conflict); calls go through the aliases.
        Engine::define(engine->parser, functionName, arity, &engine->noCallSite);
    }
    catch (const mu::ParserError&)
    {
        return;
    }
    engine->functions[functionName] = {adapter.get(), arity};
    callbacks.add(adapter.release());
    if (engine->hasExpression)
    {
        try
        {
            engine->compile();
        }
        catch (const mu::ParserError&)
        {
            // The expression was accepted before; evaluate reports what fails.
        }
    }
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
