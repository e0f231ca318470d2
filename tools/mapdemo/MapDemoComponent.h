#pragma once

#include "MapDemoOptions.h"
#include "gui/ComponentViewer.h"
#include "gui/MapViewer.h"

namespace tarvo::mapdemo
{
/** The demo's window content: a bar with the component viewer's button and
    the tile source, and the map viewer below it. */
class MapDemoComponent : public juce::Component
{
public:
    explicit MapDemoComponent(const MapDemoOptions& options);
    ~MapDemoComponent() override;

    /** Opens the component viewer over the demo, or brings it to the front. */
    void openComponentViewer();

    MapViewer& getMapViewer() noexcept { return map; }
    juce::TextButton& getViewerButton() noexcept { return viewerButton; }
    ComponentViewer* getComponentViewer() const noexcept { return viewer.getComponent(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int barHeight = 32;

private:
    juce::TextButton viewerButton{"Component viewer"};
    juce::Label sourceLabel;
    MapViewer map;
    // The viewer tracks this component and deletes itself with it.
    juce::Component::SafePointer<ComponentViewer> viewer;
};
} // namespace tarvo::mapdemo
