/*
 * Keeps the view as an integer pixel offset of the component's top-left corner into the whole map
 * at the current zoom, plus the centre coordinate that resizing re-centres on. Panning, zooming
 * and centring change the offsets and drop the composed image. Painting recomposes the image from
 * the shared supplier's tiles, and each fetched tile of the current zoom drops it again.
 */
#include "gui/MapViewer.h"

#include <cmath>

namespace tarvo
{
MapViewer::MapViewer()
{
    tiles->addListener(this);
    // The width is still zero here, so the default coordinate sits at the top-left corner until
    // the first resize re-centres on it.
    centreOn(defaultLongitude, defaultLatitude);
}

MapViewer::~MapViewer()
{
    tiles->removeListener(this);
    mapImage = {};
}

void MapViewer::setZoom(int level)
{
    level = juce::jlimit(minimumZoom, maximumZoom, level);
    if (level == zoom)
        return;
    zoom = level;
    mapSize = OpenStreetMaps::getMapWidthPixels(zoom);
    // Queued tiles of the old zoom are dropped, and the offsets are left for the caller to
    // recompute.
    tiles->clearQueue();
    viewChanged();
}

juce::Point<int> MapViewer::mapPixelOf(juce::Point<double> coordinate) const
{
    // Finite and on the map, whatever the coordinate: the cast cannot overflow.
    const auto pixel = tiles->coordinateToDisplay(coordinate, zoom);
    return {static_cast<int>(pixel.x), static_cast<int>(pixel.y)};
}

int MapViewer::clampPlain(int offset, int componentSize) const
{
    // Example: with mapSize 512 and a 300-wide view, an offset of 400 becomes 212, the last offset
    // still filled by map.
    return offset < 0 ? 0 : std::min(offset, mapSize - componentSize);
}

int MapViewer::clampFloored(int offset, int componentSize) const
{
    return offset < 0 ? 0 : std::min(offset, std::max(1, mapSize - componentSize));
}

void MapViewer::setCentreFromOffsets()
{
    centre = tiles->displayToCoordinate({double(xOffset + getWidth() / 2), double(yOffset + getHeight() / 2)},
                                        zoom);
}

void MapViewer::viewChanged()
{
    mapImage = {};
    repaint();
}

void MapViewer::centreOn(double longitude, double latitude)
{
    if (std::isnan(longitude) || std::isnan(latitude))
        return;
    const auto pixel = mapPixelOf({longitude, latitude});
    xOffset = clampPlain(pixel.x - getWidth() / 2, getWidth());
    yOffset = clampPlain(pixel.y - getHeight() / 2, getHeight());
    // The requested coordinate is kept, not one read back from the clamped offsets, so resizing
    // near the map's edge still centres on it.
    centre = OpenStreetMaps::coordinateOnMap({longitude, latitude});
    viewChanged();
}

void MapViewer::centreUnderPoint(juce::Point<double> coordinate, juce::Point<int> point)
{
    if (std::isnan(coordinate.x) || std::isnan(coordinate.y))
        return;
    const auto pixel = mapPixelOf(coordinate);
    xOffset = clampFloored(pixel.x - point.x, getWidth());
    yOffset = clampFloored(pixel.y - point.y, getHeight());
    setCentreFromOffsets();
    viewChanged();
}

void MapViewer::mouseDown(const juce::MouseEvent& event)
{
    lastMousePosition = event.getPosition();
}

void MapViewer::mouseDrag(const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    xOffset = clampPlain(xOffset + lastMousePosition.x - position.x, getWidth());
    yOffset = clampPlain(yOffset + lastMousePosition.y - position.y, getHeight());
    setCentreFromOffsets();
    lastMousePosition = position;
    viewChanged();
}

void MapViewer::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    wheelDelta += static_cast<double>(wheel.deltaY);
    // Smooth deltas add up until they pass 0.1, while a plain wheel notch acts at once. Each
    // accepted event moves one zoom level.
    if (std::abs(wheelDelta) <= 0.1 && wheel.isSmooth)
        return;
    wheelDelta = 0.0;

    const auto position = event.getPosition();
    // Read before the zoom changes, so centreUnderPoint can put the same coordinate back under the
    // mouse.
    const auto coordinate =
        tiles->displayToCoordinate({double(position.x + xOffset), double(position.y + yOffset)}, zoom);
    setZoom(wheel.deltaY < 0.0f ? zoom - 1 : zoom + 1);
    centreUnderPoint(coordinate, position);
}

void MapViewer::updateMap()
{
    if (mapImage.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    mapImage = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g(mapImage);
    constexpr int tile = 256;
    // Example: xOffset 300 and width 500 draw tiles 1, 2 and 3 at x -44, 212 and 468, covering
    // both partial edges.
    for (int tx = (xOffset / tile) * tile; tx <= xOffset + getWidth(); tx += tile)
        for (int ty = (yOffset / tile) * tile; ty <= yOffset + getHeight(); ty += tile)
            g.drawImageAt(tiles->fetchTile(zoom, tx / tile, ty / tile), tx - xOffset, ty - yOffset);
}

void MapViewer::paint(juce::Graphics& g)
{
    updateMap();
    g.drawImageAt(mapImage, 0, 0);
}

void MapViewer::resized()
{
    centreOn(centre.x, centre.y);
}

void MapViewer::tileFetched(int tileZoom, int, int)
{
    if (tileZoom == zoom)
    {
        mapImage = {};
        repaint();
    }
}
} // namespace tarvo
