#include "util/expression/CallSiteRewriter.h"

#include <cstdio>

namespace tarvo
{
namespace
{
// Chosen to stay out of the way of names people write; the digits make every
// alias the same length, so no alias is the start of another.
constexpr const char* aliasPrefix = "_tarvo_call_";
constexpr size_t aliasDigits = 5;

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/** The end of a number that starts at begin, read as the parser reads one:
    digits, a decimal point, digits, an exponent. */
size_t skipNumber(const std::string& text, size_t begin)
{
    auto i = begin;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '.'))
        ++i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        auto j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j]))
        {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

/** The end of a string literal that starts at begin (its opening quote). */
size_t skipString(const std::string& text, size_t begin)
{
    auto i = begin + 1;
    while (i < text.size() && text[i] != '"')
        i += (text[i] == '\\' && i + 1 < text.size()) ? 2 : 1;
    return i < text.size() ? i + 1 : i;
}
} // namespace

std::string CallSiteRewriter::aliasFor(size_t callIndex)
{
    char digits[aliasDigits + 8];
    std::snprintf(digits, sizeof(digits), "%0*zu", static_cast<int>(aliasDigits), callIndex);
    return aliasPrefix + std::string(digits);
}

void CallSiteRewriter::rewrite(const std::string& expression,
                               const std::function<bool(const std::string&)>& isRegistered)
{
    rewritten.clear();
    calls.clear();
    replacements.clear();
    rewritten.reserve(expression.size());

    // Open parentheses; each holds the index of the call it opens, or -1.
    std::vector<long> open;
    int nextSite = 0;

    size_t i = 0;
    while (i < expression.size())
    {
        const auto c = expression[i];
        if (c == '"')
        {
            const auto end = skipString(expression, i);
            rewritten.append(expression, i, end - i);
            i = end;
        }
        else if (isDigit(c) || (c == '.' && i + 1 < expression.size() && isDigit(expression[i + 1])))
        {
            const auto end = skipNumber(expression, i);
            rewritten.append(expression, i, end - i);
            i = end;
        }
        else if (isNameChar(c))
        {
            auto end = i;
            while (end < expression.size() && isNameChar(expression[end]))
                ++end;
            const auto name = expression.substr(i, end - i);
            if (end < expression.size() && expression[end] == '(' && isRegistered(name))
            {
                replacements.push_back({rewritten.size(), i});
                rewritten += aliasFor(calls.size());
                calls.push_back({name, -1});
                open.push_back(static_cast<long>(calls.size() - 1));
                rewritten += '(';
                end += 1;
            }
            else
                rewritten += name;
            i = end;
        }
        else
        {
            if (c == '(')
                open.push_back(-1);
            else if (c == ')' && !open.empty())
            {
                if (open.back() >= 0)
                    calls[static_cast<size_t>(open.back())].site = nextSite++;
                open.pop_back();
            }
            rewritten += c;
            ++i;
        }
    }
    // Calls left open make the expression fail to parse; they still get
    // numbers of their own.
    for (auto& call : calls)
        if (call.site < 0)
            call.site = nextSite++;
}

int CallSiteRewriter::originalPosition(int rewrittenPosition) const
{
    if (rewrittenPosition < 0)
        return rewrittenPosition;
    const auto position = static_cast<size_t>(rewrittenPosition);
    const auto aliasLength = aliasFor(0).size();
    long shift = 0;
    for (size_t k = 0; k < replacements.size(); ++k)
    {
        const auto& replacement = replacements[k];
        if (position < replacement.rewrittenStart)
            break;
        if (position < replacement.rewrittenStart + aliasLength)
            return static_cast<int>(replacement.originalStart);
        shift = static_cast<long>(replacement.rewrittenStart + aliasLength) -
                static_cast<long>(replacement.originalStart + calls[k].function.size());
    }
    return static_cast<int>(static_cast<long>(position) - shift);
}

std::string CallSiteRewriter::restoreNames(const std::string& text) const
{
    const auto prefixLength = std::char_traits<char>::length(aliasPrefix);
    const auto aliasLength = prefixLength + aliasDigits;
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const auto found = text.find(aliasPrefix, i);
        if (found == std::string::npos || found + aliasLength > text.size())
        {
            result.append(text, i, std::string::npos);
            break;
        }
        result.append(text, i, found - i);
        size_t index = 0;
        bool digits = true;
        for (size_t d = found + prefixLength; d < found + aliasLength; ++d)
        {
            digits = digits && isDigit(text[d]);
            index = index * 10 + static_cast<size_t>(text[d] - '0');
        }
        if (digits && index < calls.size())
        {
            result += calls[index].function;
            i = found + aliasLength;
        }
        else
        {
            result += text[found];
            i = found + 1;
        }
    }
    return result;
}
} // namespace tarvo
