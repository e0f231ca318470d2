#pragma once

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** File names that a careless script would split, expand or run: each that
    runs something would create a file named "pwned" in the working folder. */
inline juce::StringArray nastyNames()
{
    return {"two  blanks here",
            "double \" quote",
            "single ' quote",
            "dollar $(touch pwned) $HOME ${PATH}",
            "back `touch pwned` tick",
            "percent %PATH% 100%",
            "new\nline; touch pwned",
            "semi; touch pwned; & amp | pipe > out",
            "glob * ? [a]",
            "back\\slash \\' and '\\'"};
}
} // namespace tarvo::test
