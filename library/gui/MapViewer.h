#pragma once

#include "gui/OpenStreetMaps.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** A draggable, zoomable web-Mercator map made of the shared tile supplier's
    tiles: drag to pan, the wheel zooms about the point under the mouse. The
    view is composed once into an image and reused until it changes.
    Message thread only. */
class MapViewer : public juce::Component, public OpenStreetMaps::Listener
{
public:
    static constexpr int minimumZoom = 0;
    static constexpr int maximumZoom = 18;
    static constexpr int defaultZoom = 14;
    /** The centre of a new viewer: Vienna's St. Stephen's Cathedral. */
    static constexpr double defaultLongitude = 16.3731;
    static constexpr double defaultLatitude = 48.2084;

    MapViewer();
    ~MapViewer() override;

    /** Clamped to 0 … 18; the offsets stay as they are. */
    void setZoom(int level);
    int getZoom() const noexcept { return zoom; }
    int getMapSize() const noexcept { return mapSize; }

    /** Puts the coordinate in the middle of the view, as far as the map reaches.
        A latitude beyond the map's ±85.0511° (a pole) or a longitude beyond
        ±180° is taken at the map's edge; a NaN changes nothing. */
    void centreOn(double longitude, double latitude);
    /** Puts the coordinate (longitude, latitude) under a point of the
        component, taken into the map as centreOn takes it. */
    void centreUnderPoint(juce::Point<double> coordinate, juce::Point<int> point);

    /** (longitude, latitude) in the middle of the view. */
    juce::Point<double> getCentre() const noexcept { return centre; }
    juce::Point<int> getOffset() const noexcept { return {xOffset, yOffset}; }

    /** The tile supplier shared by every viewer of the process. */
    OpenStreetMaps& getTiles() noexcept { return *tiles; }

    /** Composes the view from the tile caches unless it is composed already. */
    void updateMap();
    /** The composed view; invalid until the next paint after a change. */
    const juce::Image& getMapImage() const noexcept { return mapImage; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void tileFetched(int zoom, int tileX, int tileY) override;

private:
    juce::Point<int> mapPixelOf(juce::Point<double> coordinate) const;
    int clampPlain(int offset, int componentSize) const;
    int clampFloored(int offset, int componentSize) const;
    void setCentreFromOffsets();
    void viewChanged();

    int zoom = defaultZoom;
    int mapSize = OpenStreetMaps::getMapWidthPixels(defaultZoom);
    int xOffset = 0;
    int yOffset = 0;
    double wheelDelta = 0.0;
    // Made by the first viewer and deleted by the last, under the holder's lock.
    juce::SharedResourcePointer<OpenStreetMaps> tiles;
    juce::Point<int> lastMousePosition;
    juce::Point<double> centre;
    juce::Image mapImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MapViewer)
};
} // namespace tarvo
