// Where each source's tiles are fetched from, and the conversions between
// longitude/latitude, map pixels and tile numbers (expected values worked out
// from the web-Mercator formulas by hand, not by the code under test).

#include "gui/OpenStreetMaps.h"
#include "gui/TileSources.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tarvo::test
{
namespace
{
// Each case gives a source, a server index, the full address expected for zoom 3, tile (1, 2), and
// how many servers the source has. The index picks the mirror text: letters from "a" for
// three-mirror sources, digits from 1 for four-mirror ones, so index 3 gives mirror 4.
TEST(TileSources, AddressesPlaceTheMirrorZoomAndTileAsEachSourceWants)
{
    struct Case
    {
        int source, server;
        const char* address;
        int servers;
    };
    const Case cases[] = {
        {0, 1, "https://b.tile.openstreetmap.org/3/1/2.png", 3},
        {1, 0, "https://a.tile.thunderforest.com/cycle/3/1/2.png", 3},
        {2, 2, "https://c.tile.thunderforest.com/transport/3/1/2.png", 3},
        {3, 1, "https://b.tile.thunderforest.com/landscape/3/1/2.png", 3},
        {4, 0, "https://tile.stamen.com/terrain/3/1/2.png", 1},
        {5, 3, "https://otile4.mqcdn.com/tiles/1.0.0/map/3/1/2.jpg", 4},
        {6, 0, "https://otile1.mqcdn.com/tiles/1.0.0/sat/3/1/2.jpg", 4},
        {7, 2, "https://c.tile.openstreetmap.org/3/1/2.png", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        const auto* source = findTileSource(c.source);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->numServers(), c.servers);
        // tileAddress joins the base with the mirror filled in, then the source's own path, then
        // zoom/x/y with the source's extension.
        EXPECT_EQ(tileAddress(*source, source->defaultBase, c.server, 3, 1, 2), c.address);
    }
    // Numbers past the last source, or negative ones, find nothing.
    EXPECT_EQ(findTileSource(8), nullptr);
    EXPECT_EQ(findTileSource(-1), nullptr);
}

TEST(TileSources, AReplacedBaseKeepsTheSourcesPathAndCanBeReset)
{
    OpenStreetMaps tiles{juce::File()};
    // A replaced base keeps its "{mirror}" placeholder, so server index 1 of source 5 fills in
    // "2", and the source's path and extension follow it.
    tiles.setServerBase(5, "http://127.0.0.1:9/m{mirror}");
    EXPECT_EQ(tileAddress(*findTileSource(5), tiles.getServerBase(5), 1, 7, 8, 9),
              "http://127.0.0.1:9/m2/tiles/1.0.0/map/7/8/9.jpg");
    // An empty base puts back the source's default.
    tiles.setServerBase(5, "");
    EXPECT_EQ(tiles.getServerBase(5), "https://otile{mirror}.mqcdn.com");
    // An unknown source's base is not stored, and reading it back gives an empty string.
    tiles.setServerBase(12, "http://127.0.0.1:9");
    EXPECT_EQ(tiles.getServerBase(12), "");
}

TEST(TileCoordinates, MapPixelsOfKnownPlaces)
{
    OpenStreetMaps tiles{juce::File()};
    struct Case
    {
        double longitude, latitude;
        int zoom;
        double x, y;
    };
    // Each row is longitude, latitude, zoom and the expected map pixel. (0, 0) lies in the middle
    // of the 512-pixel map of zoom 1, and ±85.0511287798066 are the latitudes of the top and
    // bottom edges at zoom 0.
    const Case cases[] = {
        {0.0, 0.0, 1, 256.0, 256.0},
        {-180.0, 85.0511287798066, 0, 0.0, 0.0},
        {180.0, -85.0511287798066, 0, 256.0, 256.0},
        {16.3731, 48.2084, 14, 2287912.441173333, 1454364.534281754},
        {-122.4194, 37.7749, 10, 41928.913351111114, 101324.14443598074},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        const auto pixel = tiles.coordinateToDisplay({c.longitude, c.latitude}, c.zoom);
        EXPECT_NEAR(pixel.x, c.x, 1e-6);
        EXPECT_NEAR(pixel.y, c.y, 1e-6);
        // The way back must return the coordinate to within 1e-9 degrees.
        const auto back = tiles.displayToCoordinate({c.x, c.y}, c.zoom);
        EXPECT_NEAR(back.x, c.longitude, 1e-9);
        EXPECT_NEAR(back.y, c.latitude, 1e-9);
    }
    // At zoom 3 the map is 2048 wide, so x 100 is 100 / 2048 × 360 − 180 = −162.421875 degrees.
    const auto corner = tiles.displayToCoordinate({100.0, 200.0}, 3);
    EXPECT_NEAR(corner.x, -162.421875, 1e-9);
    EXPECT_NEAR(corner.y, 80.87282721505684, 1e-9);
}

TEST(TileCoordinates, TileNumbersAndMapWidths)
{
    OpenStreetMaps tiles{juce::File()};
    // tileForCoordinate takes latitude first, unlike the longitude-first Points elsewhere. Its
    // result is the map pixel divided by 256, so Vienna's x is 2287912.441173333 / 256 =
    // 8937.157973333333.
    const auto vienna = tiles.tileForCoordinate(48.2084, 16.3731, 14);
    EXPECT_NEAR(vienna.x, 8937.157973333333, 1e-6);
    EXPECT_NEAR(vienna.y, 5681.1114620381, 1e-6);
    const auto sydney = tiles.tileForCoordinate(-33.8688, 151.2093, 5);
    EXPECT_NEAR(sydney.x, 29.440826666666666, 1e-9);
    EXPECT_NEAR(sydney.y, 19.20295204668084, 1e-9);

    // Widths double with each level: 2^zoom tiles, and 256 × 2^zoom pixels.
    EXPECT_EQ(OpenStreetMaps::getMapWidthTiles(0), 1);
    EXPECT_EQ(OpenStreetMaps::getMapWidthTiles(18), 262144);
    EXPECT_EQ(OpenStreetMaps::getMapWidthPixels(1), 512);
    EXPECT_EQ(OpenStreetMaps::getMapWidthPixels(18), 67108864);
    // Beyond what an int holds, the widest map; below zero, the smallest.
    EXPECT_EQ(OpenStreetMaps::getMapWidthTiles(31), 1 << 30);
    EXPECT_EQ(OpenStreetMaps::getMapWidthTiles(-1), 1);
    // At zoom 23, 256 × 2^23 would reach 2^31, more than an int holds, so the width is held at
    // 2^30, the same cap as the tile width at zoom 31.
    EXPECT_EQ(OpenStreetMaps::getMapWidthPixels(23), 1 << 30);
    EXPECT_EQ(OpenStreetMaps::getMapWidthPixels(-5), 256);
}

TEST(TileCoordinates, PolesInfinitiesAndNaNsStayOnTheMap)
{
    OpenStreetMaps tiles{juce::File()};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double edge = OpenStreetMaps::maximumLatitude;
    struct Case
    {
        double longitude, latitude;
        double x, y; // map pixels at zoom 2 (1024 wide)
        double onMapLongitude, onMapLatitude;
    };
    // Each row is the input coordinate, its pixel at zoom 2, and the coordinate clamped onto the
    // map. Latitudes past maximumLatitude go to the top or bottom row, longitude 540 is held at
    // 180 rather than wrapped, and a NaN part becomes 0, the middle.
    const Case cases[] = {
        {0.0, 90.0, 512.0, 0.0, 0.0, edge},      {0.0, -90.0, 512.0, 1024.0, 0.0, -edge},
        {90.0, 89.9, 768.0, 0.0, 90.0, edge},    {inf, -inf, 1024.0, 1024.0, 180.0, -edge},
        {-inf, inf, 0.0, 0.0, -180.0, edge},     {1e300, -1e300, 1024.0, 1024.0, 180.0, -edge},
        {540.0, 0.0, 1024.0, 512.0, 180.0, 0.0}, {nan, 0.0, 512.0, 512.0, 0.0, 0.0},
        {-90.0, nan, 256.0, 512.0, -90.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.longitude) + ", " + juce::String(c.latitude));
        const auto pixel = tiles.coordinateToDisplay({c.longitude, c.latitude}, 2);
        EXPECT_NEAR(pixel.x, c.x, 1e-9);
        EXPECT_NEAR(pixel.y, c.y, 1e-9);
        // coordinateOnMap only clamps; no zoom is involved.
        const auto onMap = OpenStreetMaps::coordinateOnMap({c.longitude, c.latitude});
        EXPECT_EQ(onMap, juce::Point<double>(c.onMapLongitude, c.onMapLatitude));
        const auto tile = tiles.tileForCoordinate(c.latitude, c.longitude, 2);
        // The tile number is the same pixel divided by 256, so the clamping reaches it too.
        EXPECT_NEAR(tile.x, c.x / 256.0, 1e-9);
        EXPECT_NEAR(tile.y, c.y / 256.0, 1e-9);
    }

    // Pixels off the map give the coordinates of its edge, NaN its middle.
    struct PixelCase
    {
        double x, y, longitude, latitude;
    };
    const PixelCase pixels[] = {
        {-5000.0, -1e300, -180.0, edge},
        {inf, inf, 180.0, -edge},
        {nan, nan, 0.0, 0.0},
    };
    for (const auto& c : pixels)
    {
        const auto coordinate = tiles.displayToCoordinate({c.x, c.y}, 2);
        EXPECT_NEAR(coordinate.x, c.longitude, 1e-9) << c.x;
        EXPECT_NEAR(coordinate.y, c.latitude, 1e-9) << c.y;
    }
    // A tile number of a huge zoom level stays finite.
    EXPECT_TRUE(std::isfinite(tiles.tileForCoordinate(-90.0, 0.0, 40).y));
}
} // namespace
} // namespace tarvo::test
