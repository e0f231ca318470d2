#pragma once

#include <string>

namespace tarvo::test
{
/** Names a table's test cases after their name field. */
struct CaseName
{
    template <typename TestInfo> std::string operator()(const TestInfo& testCase) const
    {
        return testCase.param.name;
    }
};
} // namespace tarvo::test
