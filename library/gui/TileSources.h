#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Where the tiles of one map style come from: its mirror servers, the base
    address of each and the path of a tile. */
struct TileSource
{
    /** One character per mirror server; none for a single server. */
    const char* mirrors;
    /** Scheme and host; "{mirror}" stands for the chosen mirror's character. */
    const char* defaultBase;
    /** The path up to the zoom level, and the file type after the tile y. */
    const char* pathPrefix;
    const char* extension;

    int numServers() const;
};

/** The tile sources 0 to 7, or nullptr for any other number (no servers). */
const TileSource* findTileSource(int source);

/** The address of one tile: the base with the mirror character filled in,
    then the path "<prefix><zoom>/<x>/<y><extension>". */
juce::String tileAddress(const TileSource& source, const juce::String& base, int server, int zoom, int x,
                         int y);
} // namespace tarvo
