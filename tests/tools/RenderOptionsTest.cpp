/*
 * Checks the render tool's command-line parser. A full argument list must land in each field of
 * the options, and --output alone, --help or --list-parameters must parse without error. Each
 * malformed list must give an error containing a given fragment. Every case goes through the parse
 * helper, and the tests treat an empty error string as success.
 */
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
// Takes the vector by value so that each test can pass a braced list of literals straight in.
ParsedCommandLine parse(std::vector<std::string> arguments)
{
    return parseRenderCommandLine(arguments);
}

TEST(RenderOptions, ReadsEveryOption)
{
    // --set appears three times with other options between, and "level=-6" starts its value with a
    // minus sign, so this list also checks that settings keep their order of appearance and that a
    // value is not taken for an option.
    const auto parsed =
        parse({"--plugin",  "/p/Cambrel.so", "--a",           "a.wav",    "--b",          "b.wav",
               "--seconds", "2.5",           "--set",         "level=-6", "--set",        "ab=B",
               "--switch",  "1.25",          "--sample-rate", "44100",    "--block-size", "128",
               "--output",  "out.wav",       "--set",         "match=1",  "--plot",       "out.png"});
    ASSERT_EQ(parsed.error, "");
    const auto& options = parsed.options;
    EXPECT_EQ(options.pluginPath, "/p/Cambrel.so");
    EXPECT_EQ(options.inputA, "a.wav");
    EXPECT_EQ(options.inputB, "b.wav");
    EXPECT_EQ(options.outputPath, "out.wav");
    EXPECT_EQ(options.plotPath, "out.png");
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.switchSeconds, 1.25);
    EXPECT_EQ(options.sampleRate, 44100.0);
    EXPECT_EQ(options.blockSize, 128);
    // The three settings must come back in command-line order as name/value text pairs, with "-6"
    // kept as text rather than parsed as a number.
    ASSERT_EQ(options.settings.size(), 3u);
    EXPECT_EQ(options.settings[0], (std::pair<std::string, std::string>{"level", "-6"}));
    EXPECT_EQ(options.settings[1], (std::pair<std::string, std::string>{"ab", "B"}));
    EXPECT_EQ(options.settings[2], (std::pair<std::string, std::string>{"match", "1"}));
}

TEST(RenderOptions, OutputAloneIsEnoughAndHelpOrListingNeedsNoOutput)
{
    EXPECT_EQ(parse({"--output", "o.wav"}).error, "");
    EXPECT_TRUE(parse({"--help"}).options.showHelp);
    EXPECT_EQ(parse({"--list-parameters"}).error, "");
}

struct BadCommandLine
{
    std::vector<std::string> arguments;
    const char* expectedError;
};

TEST(RenderOptions, RefusesWhatMakesNoSense)
{
    // Each expected error is a fragment found with find, so "--seconds needs" matches whatever
    // range text follows it. --switch equal to --seconds counts as past the end, an empty name or
    // an empty value in --set is refused, and a block size of 12.5 is refused as not a whole
    // number.
    const BadCommandLine cases[] = {
        {{}, "--output is required"},
        {{"--output"}, "--output needs a value"},
        {{"--output", "o.wav", "--plot"}, "--plot needs a value"},
        {{"--frobnicate", "--output", "o.wav"}, "unknown argument '--frobnicate'"},
        {{"--a", "a.wav", "--output", "o.wav"}, "--a and --b go together"},
        {{"--set", "level", "--output", "o.wav"}, "--set needs NAME=VALUE"},
        {{"--set", "=3", "--output", "o.wav"}, "--set needs NAME=VALUE"},
        {{"--set", "level=", "--output", "o.wav"}, "--set needs NAME=VALUE"},
        {{"--seconds", "0", "--output", "o.wav"}, "--seconds needs"},
        {{"--seconds", "-1", "--output", "o.wav"}, "--seconds needs"},
        {{"--seconds", "nan", "--output", "o.wav"}, "--seconds needs"},
        {{"--seconds", "1e9", "--output", "o.wav"}, "--seconds needs"},
        {{"--seconds", "2x", "--output", "o.wav"}, "--seconds needs"},
        {{"--switch", "-0.5", "--output", "o.wav"}, "--switch needs"},
        {{"--seconds", "2", "--switch", "2", "--output", "o.wav"}, "--switch lies after the end"},
        {{"--sample-rate", "0", "--output", "o.wav"}, "--sample-rate needs"},
        {{"--block-size", "0", "--output", "o.wav"}, "--block-size needs"},
        {{"--block-size", "12.5", "--output", "o.wav"}, "--block-size needs"},
    };
    for (const auto& bad : cases)
    {
        const auto parsed = parse(bad.arguments);
        // The lists themselves cannot be printed, so the message shows the first argument to tell
        // the cases apart.
        EXPECT_NE(parsed.error.find(bad.expectedError), std::string::npos)
            << "got '" << parsed.error << "' for argument list starting "
            << (bad.arguments.empty() ? "<empty>" : bad.arguments[0]);
    }
}
} // namespace
} // namespace tarvo::vst2host
