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
    number when its argument list closes, so f(g(x)) numbers g before f.

    The aliases are short, so that a long expression stays within the
    parser's length limit: a prefix of a few characters that appears nowhere
    in the expression and starts no name in use, then the call's index in
    base 62, all aliases of one expression of one length. */
class CallSiteRewriter
{
public:
    struct Call
    {
        std::string function; // the name as written
        int site = 0;         // the call-site number
    };

    /** Rewrites the expression; isRegistered tells which names to number,
        namesInUse are the names the parser knows (no alias starts one). */
    void rewrite(const std::string& expression, const std::function<bool(const std::string&)>& isRegistered,
                 const std::vector<std::string>& namesInUse = {});

    const std::string& getRewritten() const { return rewritten; }

    /** One entry per alias, in the order of the aliases (not of the sites). */
    const std::vector<Call>& getCalls() const { return calls; }

    /** The name that stands for the call with this index in the rewritten
        text. Made of characters that parser names allow. */
    std::string aliasFor(size_t callIndex) const;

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

    void chooseAliases(const std::string& expression, const std::vector<std::string>& namesInUse,
                       size_t callCount);
    size_t aliasLength() const { return prefix.size() + digits; }

    std::string rewritten;
    std::vector<Call> calls;
    std::vector<Replacement> replacements;
    std::string prefix = "_a";
    size_t digits = 1;
};
} // namespace tarvo
