#pragma once

#include "../TileFixtures.h"

namespace tarvo::test
{
/** A tile that looks like a small piece of a town plan, labelled with its
    zoom and number, so pictures of the viewer show which tile lies where. */
inline juce::Image drawTestTile(int zoom, int x, int y)
{
    juce::Image image(juce::Image::RGB, 256, 256, false);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xfff2efe9));
    juce::Random random(juce::int64(zoom) * 1000003 + juce::int64(x) * 1009 + y);

    g.setColour(juce::Colour(0xffcde8b0)); // a park
    g.fillRect(random.nextInt(160), random.nextInt(160), 40 + random.nextInt(50), 40 + random.nextInt(50));
    g.setColour(juce::Colour(0xffaad3df)); // water along the tile's diagonal
    g.drawLine(0.0f, float(40 + random.nextInt(60)), 256.0f, float(150 + random.nextInt(60)), 14.0f);
    g.setColour(juce::Colours::white); // streets
    for (int i = 0; i < 3; ++i)
    {
        g.fillRect(0, 30 + 80 * i + random.nextInt(20), 256, 6);
        g.fillRect(30 + 80 * i + random.nextInt(20), 0, 6, 256);
    }
    g.setColour(juce::Colour(0xfff9b26b)); // a main road
    g.fillRect(0, 124, 256, 9);

    g.setColour(juce::Colour(0xffc8c2b8)); // the tile's edge
    g.drawRect(0, 0, 256, 256, 1);
    g.setColour(juce::Colour(0xff505050));
    g.setFont(13.0f);
    g.drawText(juce::String(zoom) + "/" + juce::String(x) + "/" + juce::String(y), 6, 4, 200, 16,
               juce::Justification::topLeft);
    return image;
}

inline std::string testTilePng(int zoom, int x, int y)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(drawTestTile(zoom, x, y), stream);
    return std::string(static_cast<const char*>(stream.getData()), stream.getDataSize());
}

/** Serves the test tiles of one zoom level for a rectangle of tile numbers
    (inclusive), at "/<zoom>/<x>/<y>.png". */
inline void serveTestTiles(LocalHttpServer& server, int zoom, juce::Rectangle<int> tiles)
{
    for (int x = tiles.getX(); x <= tiles.getRight(); ++x)
        for (int y = tiles.getY(); y <= tiles.getBottom(); ++y)
            server.setAnswer("/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) +
                                 ".png",
                             imageAnswer(testTilePng(zoom, x, y)));
}

/** The tile numbers that a view of the given offset and size shows. */
inline juce::Rectangle<int> tilesInView(juce::Point<int> offset, int width, int height)
{
    const int left = offset.x / 256, top = offset.y / 256;
    return {left, top, (offset.x + width) / 256 - left, (offset.y + height) / 256 - top};
}
} // namespace tarvo::test
