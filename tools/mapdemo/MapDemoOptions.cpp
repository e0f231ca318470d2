/*
 * Turns the demo's command-line words into a MapDemoOptions value and gives the usage text.
 * parseMapDemoOptions reads the words as "--name value" pairs, or a lone --help or -h, and stops
 * at the first error it sets. readInt and readCentre check the numbers and their ranges. tileBase
 * turns the --tiles setting into the base address the tiles are loaded from.
 */
#include "MapDemoOptions.h"

namespace tarvo::mapdemo
{
namespace
{
bool readInt(const juce::String& text, int lowest, int highest, int& value)
{
    const auto trimmed = text.trim();
    // At most four characters are taken, so "00018" is refused even though it is in range;
    // containsOnly lets a sign through anywhere, and the range check below rejects the rest.
    if (trimmed.isEmpty() || !trimmed.containsOnly("-0123456789") || trimmed.length() > 4)
        return false;
    // The value is written even when it is out of range, but the caller then sets an error, so the
    // stored number is not used.
    value = trimmed.getIntValue();
    return value >= lowest && value <= highest;
}

bool readCentre(const juce::String& text, juce::Point<double>& centre)
{
    // Exactly two comma-separated parts are required, so "24.9,60.2" passes and "24.9,60.2,0"
    // fails.
    const auto parts = juce::StringArray::fromTokens(text, ",", "");
    if (parts.size() != 2)
        return false;
    for (const auto& part : parts)
        if (part.trim().isEmpty() || !part.trim().containsOnly("-+.0123456789"))
            return false;
    centre = {parts[0].getDoubleValue(), parts[1].getDoubleValue()};
    return centre.x >= -180.0 && centre.x <= 180.0 && centre.y >= -85.06 && centre.y <= 85.06;
}
} // namespace

juce::String MapDemoOptions::tileBase() const
{
    if (tiles.startsWithIgnoreCase("http://") || tiles.startsWithIgnoreCase("https://") ||
        tiles.startsWithIgnoreCase("file://"))
        return tiles.trimCharactersAtEnd("/");
    if (tiles.isEmpty())
        return {};
    // A folder path is resolved against the working directory and written as a file address
    // without URL parameters.
    return juce::URL(juce::File::getCurrentWorkingDirectory().getChildFile(tiles)).toString(false);
}

MapDemoOptions parseMapDemoOptions(const juce::StringArray& arguments)
{
    MapDemoOptions options;
    // The loop also ends as soon as an error is set, so only the first problem is reported.
    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i)
    {
        const auto& name = arguments[i];
        if (name == "--help" || name == "-h")
        {
            options.help = true;
            // --help takes no value, and parsing goes on, so later words are still checked.
            continue;
        }
        if (!name.startsWith("--"))
        {
            options.error = "unknown argument: " + name;
            break;
        }
        if (i + 1 >= arguments.size())
        {
            options.error = name + " needs a value";
            break;
        }
        // The value is consumed whatever it looks like, so "--zoom --tiles" takes "--tiles" as the
        // zoom and fails readInt.
        const auto& value = arguments[++i];
        // A repeated option simply overwrites the earlier value.
        if (name == "--tiles")
            options.tiles = value.trim();
        else if (name == "--source")
        {
            if (!readInt(value, 0, 7, options.source))
                options.error = "--source takes a number from 0 to 7";
        }
        else if (name == "--zoom")
        {
            if (!readInt(value, 0, 18, options.zoom))
                options.error = "--zoom takes a number from 0 to 18";
        }
        else if (name == "--centre")
        {
            juce::Point<double> centre;
            if (readCentre(value, centre))
                options.centre = centre;
            else
                options.error = "--centre takes LONGITUDE,LATITUDE in degrees";
        }
        else
            options.error = "unknown option: " + name;
    }
    return options;
}

juce::String mapDemoUsage()
{
    return "map-demo [--tiles URL|FOLDER] [--source 0-7] [--zoom 0-18] [--centre LON,LAT]\n"
           "  --tiles   a tile server (http://host:port) or a folder of <zoom>/<x>/<y>.png files;\n"
           "            without it the tiles come from the public tile services\n"
           "  --source  the map style: 0 street map, 1 cycle, 2 transport, 3 landscape, 4 terrain,\n"
           "            5 road map, 6 satellite, 7 street map\n"
           "Drag to move the map, turn the wheel to zoom; \"Component viewer\" opens the inspector.\n";
}
} // namespace tarvo::mapdemo
