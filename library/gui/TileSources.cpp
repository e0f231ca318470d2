/*
 * A fixed table of sources turns into tile addresses. A source number indexes the table,
 * numServers counts its mirror characters, and tileAddress fills the chosen mirror's character
 * into a base, then appends the prefix, zoom, x, y and extension.
 */
#include "gui/TileSources.h"

#include <cstring>

namespace tarvo
{
namespace
{
// The public services ask for HTTPS today, so the defaults use it; every
// base can be replaced (OpenStreetMaps::setServerBase) by a server of one's own.
const TileSource sources[] = {
    {"abc", "https://{mirror}.tile.openstreetmap.org", "/", ".png"},
    {"abc", "https://{mirror}.tile.thunderforest.com", "/cycle/", ".png"},
    {"abc", "https://{mirror}.tile.thunderforest.com", "/transport/", ".png"},
    {"abc", "https://{mirror}.tile.thunderforest.com", "/landscape/", ".png"},
    {"", "https://tile.stamen.com", "/terrain/", ".png"},
    {"1234", "https://otile{mirror}.mqcdn.com", "/tiles/1.0.0/map/", ".jpg"},
    {"1234", "https://otile{mirror}.mqcdn.com", "/tiles/1.0.0/sat/", ".jpg"},
    {"abc", "https://{mirror}.tile.openstreetmap.org", "/", ".png"},
};
} // namespace

int TileSource::numServers() const
{
    const auto count = static_cast<int>(std::strlen(mirrors));
    // A source without mirror characters still has one server, so numServers never returns zero.
    return count == 0 ? 1 : count;
}

const TileSource* findTileSource(int source)
{
    if (source < 0 || source >= static_cast<int>(std::size(sources)))
        return nullptr;
    return &sources[source];
}

juce::String tileAddress(const TileSource& source, const juce::String& base, int server, int zoom, int x,
                         int y)
{
    const auto mirrorCount = static_cast<int>(std::strlen(source.mirrors));
    // A server index outside the mirror string, such as -1, fills "{mirror}" with nothing. For
    // example, server 1 of "abc" gives "b", and zoom 3, x 4, y 2 with prefix "/" and ".png" end in
    // "/3/4/2.png".
    const juce::String mirror = server >= 0 && server < mirrorCount
                                    ? juce::String::charToString(source.mirrors[server])
                                    : juce::String();
    return base.replace("{mirror}", mirror) + source.pathPrefix + juce::String(zoom) + "/" + juce::String(x) +
           "/" + juce::String(y) + source.extension;
}
} // namespace tarvo
