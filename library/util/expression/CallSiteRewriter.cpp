#include "util/expression/CallSiteRewriter.h"

#include <algorithm>

namespace tarvo
{
namespace
{
constexpr char base62[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t base = sizeof(base62) - 1;
constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t letterCount = sizeof(letters) - 1;

int digitValue(char c)
{
    for (size_t i = 0; i < base; ++i)
        if (base62[i] == c)
            return static_cast<int>(i);
    return -1;
}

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

std::string CallSiteRewriter::aliasFor(size_t callIndex) const
{
    std::string alias = prefix + std::string(digits, '0');
    for (size_t d = 0; d < digits; ++d, callIndex /= base)
        alias[alias.size() - 1 - d] = base62[callIndex % base];
    return alias;
}

void CallSiteRewriter::chooseAliases(const std::string& expression,
                                     const std::vector<std::string>& namesInUse, size_t callCount)
{
    digits = 1;
    for (size_t reach = base; reach < callCount; reach *= base)
        ++digits;

    // "_" and letters, "_a" first: a prefix found nowhere in the text cannot
    // meet a name, number or string of it, and one that starts no known name
    // cannot meet a definition. Few texts rule out every two-letter prefix.
    const auto isFree = [&](const std::string& candidate)
    {
        if (expression.find(candidate) != std::string::npos)
            return false;
        for (const auto& name : namesInUse)
            if (name.compare(0, candidate.size(), candidate) == 0)
                return false;
        return true;
    };
    for (size_t n = 0;; ++n)
    {
        std::string candidate;
        for (auto k = n;; k = k / letterCount - 1)
        {
            candidate.insert(candidate.begin(), letters[k % letterCount]);
            if (k < letterCount)
                break;
        }
        candidate.insert(candidate.begin(), '_');
        if (isFree(candidate))
        {
            prefix = candidate;
            return;
        }
    }
}

void CallSiteRewriter::rewrite(const std::string& expression,
                               const std::function<bool(const std::string&)>& isRegistered,
                               const std::vector<std::string>& namesInUse)
{
    rewritten.clear();
    calls.clear();
    replacements.clear();

    // Open parentheses; each holds the index of the call it opens, or -1.
    std::vector<long> open;
    int nextSite = 0;
    // Where each call's name starts in the expression, in the order of the calls.
    std::vector<size_t> callStarts;

    size_t i = 0;
    while (i < expression.size())
    {
        const auto c = expression[i];
        if (c == '"')
            i = skipString(expression, i);
        else if (isDigit(c) || (c == '.' && i + 1 < expression.size() && isDigit(expression[i + 1])))
            i = skipNumber(expression, i);
        else if (isNameChar(c))
        {
            auto end = i;
            while (end < expression.size() && isNameChar(expression[end]))
                ++end;
            const auto name = expression.substr(i, end - i);
            if (end < expression.size() && expression[end] == '(' && isRegistered(name))
            {
                callStarts.push_back(i);
                calls.push_back({name, -1});
                open.push_back(static_cast<long>(calls.size() - 1));
                end += 1;
            }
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
            ++i;
        }
    }
    // Calls left open make the expression fail to parse; they still get
    // numbers of their own.
    for (auto& call : calls)
        if (call.site < 0)
            call.site = nextSite++;

    chooseAliases(expression, namesInUse, calls.size());
    rewritten.reserve(expression.size() + calls.size() * aliasLength());
    size_t copied = 0;
    for (size_t k = 0; k < calls.size(); ++k)
    {
        rewritten.append(expression, copied, callStarts[k] - copied);
        replacements.push_back({rewritten.size(), callStarts[k]});
        rewritten += aliasFor(k);
        copied = callStarts[k] + calls[k].function.size();
    }
    rewritten.append(expression, copied, std::string::npos);
}

int CallSiteRewriter::originalPosition(int rewrittenPosition) const
{
    if (rewrittenPosition < 0)
        return rewrittenPosition;
    const auto position = static_cast<size_t>(rewrittenPosition);
    long shift = 0;
    for (size_t k = 0; k < replacements.size(); ++k)
    {
        const auto& replacement = replacements[k];
        if (position < replacement.rewrittenStart)
            break;
        if (position < replacement.rewrittenStart + aliasLength())
            return static_cast<int>(replacement.originalStart);
        shift = static_cast<long>(replacement.rewrittenStart + aliasLength()) -
                static_cast<long>(replacement.originalStart + calls[k].function.size());
    }
    return static_cast<int>(static_cast<long>(position) - shift);
}

std::string CallSiteRewriter::restoreNames(const std::string& text) const
{
    // The prefix appears nowhere in the expression, so where it stands in a
    // text made from the rewritten one, an alias starts.
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const auto found = text.find(prefix, i);
        if (found == std::string::npos || found + aliasLength() > text.size())
        {
            result.append(text, i, std::string::npos);
            break;
        }
        result.append(text, i, found - i);
        size_t index = 0;
        bool valid = true;
        for (size_t d = found + prefix.size(); d < found + aliasLength(); ++d)
        {
            const auto value = digitValue(text[d]);
            valid = valid && value >= 0;
            index = index * base + static_cast<size_t>(std::max(value, 0));
        }
        if (valid && index < calls.size())
        {
            result += calls[index].function;
            i = found + aliasLength();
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
