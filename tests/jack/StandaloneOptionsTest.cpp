// The standalone program's command line: which JACK ports each pair is to be
// connected to, and what is not understood (the program goes on without it).

#include "StandaloneOptions.h"

#include <gtest/gtest.h>

namespace
{
using cambrel::StandaloneOptions;

struct CommandLine
{
    const char* name;
    std::vector<const char*> arguments;
    bool help;
    std::vector<const char*> a, b, out;
    int problems;
};

// Prints only the row's name when gtest reports a parameter, so a failure names its row instead of
// dumping every vector in it.
void PrintTo(const CommandLine& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Converts to juce::StringArray so expected values compare directly with what parse gives. An
// empty vector gives an empty array, which is what rows with {} expect for a pair that was not
// given.
juce::StringArray strings(const std::vector<const char*>& texts)
{
    juce::StringArray result;
    for (const auto* text : texts)
        result.add(juce::String::fromUTF8(text));
    return result;
}

class StandaloneCommandLine : public ::testing::TestWithParam<CommandLine>
{
};

// Checks every field that parse fills in for one row. wantsConnections() is expected to be true
// exactly when at least one pair got ports. For example, "MissingPortsBeforeTheNextOption" expects
// true, because b still gets q:1 while a is reported as a problem.
TEST_P(StandaloneCommandLine, GivesThePortsOfEachPairAndNamesWhatItDoesNotUnderstand)
{
    const auto& expected = GetParam();
    const auto options = StandaloneOptions::parse(strings(expected.arguments));
    EXPECT_EQ(options.help, expected.help);
    EXPECT_EQ(options.connectA, strings(expected.a));
    EXPECT_EQ(options.connectB, strings(expected.b));
    EXPECT_EQ(options.connectOut, strings(expected.out));
    // Only the number of problems is compared, not their wording. On a mismatch the messages are
    // printed one per line, so the unexpected or missing one can be seen.
    EXPECT_EQ(options.problems.size(), expected.problems) << options.problems.joinIntoString("\n");
    EXPECT_EQ(options.wantsConnections(),
              !expected.a.empty() || !expected.b.empty() || !expected.out.empty());
}

// Each row's name becomes its test name through the lambda below, so names must be unique and
// usable as identifiers. "EmptyPorts" expects two problems: "--connect-a=" has nothing after the
// equals sign, and "," splits into no port name at all. "ThreePorts" expects one problem and no
// ports, so a list longer than two is rejected whole and not cut down to two.
// "UnknownOptionsAreSkipped" counts both "--frobnicate" and "stray", while "--connect-a p:l" still
// takes effect.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StandaloneCommandLine,
    ::testing::Values(CommandLine{"Nothing", {}, false, {}, {}, {}, 0},
                      CommandLine{"Help", {"--help"}, true, {}, {}, {}, 0},
                      CommandLine{"ShortHelp", {"-h"}, true, {}, {}, {}, 0},
                      CommandLine{
                          "AllThreePairs",
                          {"--connect-a", "p:l,p:r", "--connect-b", "q:l,q:r", "--connect-out", "s:1,s:2"},
                          false,
                          {"p:l", "p:r"},
                          {"q:l", "q:r"},
                          {"s:1", "s:2"},
                          0},
                      CommandLine{"OnePortForBothChannels",
                                  {"--connect-out", "system:playback_1"},
                                  false,
                                  {},
                                  {},
                                  {"system:playback_1"},
                                  0},
                      // Port names hold spaces (PipeWire's do); spaces around the comma are not part of them.
                      CommandLine{"WithEqualsAndSpaces",
                                  {"--connect-b=Built-in Audio:capture_FL , Built-in Audio:capture_FR"},
                                  false,
                                  {},
                                  {"Built-in Audio:capture_FL", "Built-in Audio:capture_FR"},
                                  {},
                                  0},
                      CommandLine{"GivenAgainTheLastCounts",
                                  {"--connect-a", "x:1", "--connect-a", "y:1,y:2"},
                                  false,
                                  {"y:1", "y:2"},
                                  {},
                                  {},
                                  0},
                      CommandLine{"MissingPorts", {"--connect-a"}, false, {}, {}, {}, 1},
                      CommandLine{"MissingPortsBeforeTheNextOption",
                                  {"--connect-a", "--connect-b", "q:1"},
                                  false,
                                  {},
                                  {"q:1"},
                                  {},
                                  1},
                      CommandLine{"EmptyPorts", {"--connect-a=", "--connect-b", ","}, false, {}, {}, {}, 2},
                      CommandLine{"ThreePorts", {"--connect-out", "s:1,s:2,s:3"}, false, {}, {}, {}, 1},
                      CommandLine{"UnknownOptionsAreSkipped",
                                  {"--frobnicate", "--connect-a", "p:l", "stray"},
                                  false,
                                  {"p:l"},
                                  {},
                                  {},
                                  2}),
    [](const ::testing::TestParamInfo<CommandLine>& param) { return std::string(param.param.name); });

// Each usage form must appear literally in helpText(); the streamed option names the one that is
// missing.
TEST(StandaloneHelp, ListsEveryOption)
{
    const auto text = StandaloneOptions::helpText();
    for (const auto* option :
         {"--connect-a PORT[,PORT]", "--connect-b PORT[,PORT]", "--connect-out PORT[,PORT]", "--help"})
        EXPECT_TRUE(text.contains(option)) << option;
}
} // namespace
