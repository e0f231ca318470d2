#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <memory>

namespace tarvo
{
/** Evaluates arithmetic expressions given as text, with variables bound to
    the caller's storage, named constants and caller-supplied functions of
    zero to four arguments. Parsing and evaluation are muParser's; this class
    adds the remainder operator "%", keeps the registered callables alive and
    turns the parser's errors into a stored message.

    Every function receives the number of its call site first: the calls of
    the compiled expression are numbered from 0 in the order it runs them,
    and a call keeps its number at every evaluation. Used from one thread at
    a time; callables run inside evaluate, on the calling thread. */
class EquationParser
{
public:
    /** The common base of the adapters that hold the registered callables. */
    struct Callback
    {
        virtual ~Callback() = default;
    };

    struct Callback0 : Callback
    {
        explicit Callback0(std::function<double(int)> f)
            : callable(std::move(f))
        {
        }
        std::function<double(int)> callable;
    };

    struct Callback1 : Callback
    {
        explicit Callback1(std::function<double(int, double)> f)
            : callable(std::move(f))
        {
        }
        std::function<double(int, double)> callable;
    };

    struct Callback2 : Callback
    {
        explicit Callback2(std::function<double(int, double, double)> f)
            : callable(std::move(f))
        {
        }
        std::function<double(int, double, double)> callable;
    };

    struct Callback3 : Callback
    {
        explicit Callback3(std::function<double(int, double, double, double)> f)
            : callable(std::move(f))
        {
        }
        std::function<double(int, double, double, double)> callable;
    };

    struct Callback4 : Callback
    {
        explicit Callback4(std::function<double(int, double, double, double, double)> f)
            : callable(std::move(f))
        {
        }
        std::function<double(int, double, double, double, double)> callable;
    };

    /** A parser without an expression; it knows no "%" operator. */
    EquationParser();

    /** A parser with the expression set and the "%" operator defined: the
        floating-point remainder (the sign of the left operand), as tightly
        binding as * and /, associating to the left. */
    explicit EquationParser(const juce::String& expression);

    ~EquationParser();

    /** Sets the expression. A failure stores the parser's message and keeps
        the earlier expression; success leaves an earlier message in place.
        The parser's length limit holds for the text with every call renamed
        for its call site (a few characters longer per call); a text that
        passes it only as written fails with the parser's own message for a
        text too long. */
    void setEquation(const juce::String& expression);

    /** The expression's value, or 0.0 with the parser's message stored. */
    double evaluate();

    bool hasError() const { return error.isNotEmpty(); }

    /** The last error message; never cleared by later successful calls. */
    juce::String getError() const { return error; }

    /** Binds a name to a double that the caller owns and that outlives this
        object; read at every evaluation. Invalid names, name conflicts and a
        null pointer are ignored. */
    void addVariable(const juce::String& name, double* storage);

    /** Defines a named constant; invalid names and conflicts are ignored. */
    void addConstant(const juce::String& name, double value);

    /** Registers a function; the number of doubles the callable takes is
        the number of arguments. Invalid names and conflicts are ignored. */
    void addFunction(const juce::String& name, std::function<double(int)> function);
    void addFunction(const juce::String& name, std::function<double(int, double)> function);
    void addFunction(const juce::String& name, std::function<double(int, double, double)> function);
    void addFunction(const juce::String& name, std::function<double(int, double, double, double)> function);
    void addFunction(const juce::String& name,
                     std::function<double(int, double, double, double, double)> function);

private:
    struct Engine;

    void registerFunction(const juce::String& name, std::unique_ptr<Callback> adapter, int arity);
    /** Compiles the expression again after a definition was added. */
    void recompile();

    juce::OwnedArray<Callback> callbacks;
    std::unique_ptr<Engine> engine;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE(EquationParser)
};
} // namespace tarvo
