// The demo program's command line.

#include "MapDemoOptions.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
using mapdemo::parseMapDemoOptions;

TEST(MapDemoOptions, ReadsTilesSourceZoomAndCentre)
{
    // Arguments come as option and value pairs; the centre value is longitude first, read into x,
    // then latitude into y.
    const auto options = parseMapDemoOptions(
        {"--tiles", "http://127.0.0.1:8080/", "--source", "5", "--zoom", "3", "--centre", "-0.1276,51.5072"});
    EXPECT_EQ(options.error, "");
    // The trailing slash given with --tiles is not part of tileBase.
    EXPECT_EQ(options.tileBase(), "http://127.0.0.1:8080");
    EXPECT_EQ(options.source, 5);
    EXPECT_EQ(options.zoom, 3);
    ASSERT_TRUE(options.centre.has_value());
    EXPECT_DOUBLE_EQ(options.centre->x, -0.1276);
    EXPECT_DOUBLE_EQ(options.centre->y, 51.5072);

    // With no arguments there is no tile base and no centre, and zoom defaults to 14.
    const auto defaults = parseMapDemoOptions({});
    EXPECT_EQ(defaults.tileBase(), "");
    EXPECT_EQ(defaults.zoom, 14);
    EXPECT_FALSE(defaults.centre.has_value());
}

TEST(MapDemoOptions, AFolderOfTilesBecomesAFileAddress)
{
    // The folder is never created and its name holds a space, which must survive the conversion to
    // a file address and back.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("my tiles");
    const auto options = parseMapDemoOptions({"--tiles", folder.getFullPathName()});
    EXPECT_TRUE(options.tileBase().startsWith("file://"));
    EXPECT_EQ(juce::URL(options.tileBase()).getLocalFile(), folder);
}

TEST(MapDemoOptions, MistakesAreNamed)
{
    // Each case pairs an argument list with its exact error text: 1e3 gets the range message, and
    // a missing value, an unknown option and a stray argument each have their own.
    const std::pair<juce::StringArray, const char*> cases[] = {
        {{"--zoom", "19"}, "--zoom takes a number from 0 to 18"},
        {{"--zoom", "1e3"}, "--zoom takes a number from 0 to 18"},
        {{"--source", "8"}, "--source takes a number from 0 to 7"},
        {{"--centre", "200,0"}, "--centre takes LONGITUDE,LATITUDE in degrees"},
        {{"--centre", "1;2"}, "--centre takes LONGITUDE,LATITUDE in degrees"},
        {{"--tiles"}, "--tiles needs a value"},
        {{"--colour", "red"}, "unknown option: --colour"},
        {{"stray"}, "unknown argument: stray"},
    };
    for (const auto& [arguments, error] : cases)
        EXPECT_EQ(parseMapDemoOptions(arguments).error, error) << arguments.joinIntoString(" ");
    // --help is recognised as an option and sets the help flag.
    EXPECT_TRUE(parseMapDemoOptions({"--help"}).help);
}
} // namespace
} // namespace tarvo::test
