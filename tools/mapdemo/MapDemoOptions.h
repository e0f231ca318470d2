#pragma once

#include <juce_graphics/juce_graphics.h>
#include <optional>

namespace tarvo::mapdemo
{
/** What the demo was asked for on its command line. */
struct MapDemoOptions
{
    /** A tile server's base address ("http://127.0.0.1:8080") or a folder
        holding "<zoom>/<x>/<y>.png"; empty for the public services. */
    juce::String tiles;
    int source = 0;
    int zoom = 14;
    std::optional<juce::Point<double>> centre; // longitude, latitude
    bool help = false;
    juce::String error; // set when the command line could not be read

    /** The base address the tiles come from: the folder as a file address. */
    juce::String tileBase() const;
};

MapDemoOptions parseMapDemoOptions(const juce::StringArray& arguments);

juce::String mapDemoUsage();
} // namespace tarvo::mapdemo
