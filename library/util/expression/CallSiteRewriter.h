#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvo
{
/** Gives every call of a caller-registered function in an expression a name
    of its own, so that the parser (which passes its functions no call-site
    number) calls a separate entry for each call site. The calls are numbered
    from 0 in the order the compiled expression runs them: a call gets its
    number when its argument list closes, so f(g(x)) numbers g before f. */
class CallSiteRewriter
{
public:
    struct Call
    {
        std::string function; // the name as written
        int site = 0;         // the call-site number
    };

    /** The name that stands for the call with this index in the rewritten
        text. Made of characters that parser names allow, all of one length. */
    static std::string aliasFor(size_t callIndex);

    /** Rewrites the expression; isRegistered tells which names to number. */
    void rewrite(const std::string& expression, const std::function<bool(const std::string&)>& isRegistered);

    const std::string& getRewritten() const { return rewritten; }

    /** One entry per alias, in the order of the aliases (not of the sites). */
    const std::vector<Call>& getCalls() const { return calls; }

    /** The position in the original text of a position in the rewritten one;
        a position inside an alias maps to the start of the name it replaced. */
    int originalPosition(int rewrittenPosition) const;

    /** The text with every alias replaced by the name it stands for. */
    std::string restoreNames(const std::string& text) const;

private:
    struct Replacement
    {
        size_t rewrittenStart;
        size_t originalStart;
    };

    std::string rewritten;
    std::vector<Call> calls;
    std::vector<Replacement> replacements;
};
} // namespace tarvo
