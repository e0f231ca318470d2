#include "MapDemoComponent.h"

namespace tarvo::mapdemo
{
MapDemoComponent::MapDemoComponent(const MapDemoOptions& options)
{
    auto& tiles = map.getTiles();
    const auto base = options.tileBase();
    if (base.isNotEmpty())
    {
        for (int source = 0; source < 8; ++source)
            tiles.setServerBase(source, base);
        // The disk cache names tiles by source only: tiles of another server
        // must not end up there as the public service's.
        tiles.setCacheFolder({});
    }
    tiles.setTileSource(options.source);

    map.setZoom(options.zoom);
    if (options.centre)
        map.centreOn(options.centre->x, options.centre->y);

    sourceLabel.setText("Tiles: " + (base.isNotEmpty() ? base : tiles.getServerBase(options.source)),
                        juce::dontSendNotification);
    sourceLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    viewerButton.onClick = [this] { openComponentViewer(); };
    addAndMakeVisible(viewerButton);
    addAndMakeVisible(sourceLabel);
    addAndMakeVisible(map);
}

MapDemoComponent::~MapDemoComponent()
{
    // The viewer listens for this component's deletion and goes with it.
}

void MapDemoComponent::openComponentViewer()
{
    if (viewer != nullptr)
    {
        viewer->toFront(true);
        return;
    }
    viewer = new ComponentViewer(this, nullptr, true);
}

void MapDemoComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2b2d31));
}

void MapDemoComponent::resized()
{
    auto area = getLocalBounds();
    auto bar = area.removeFromTop(barHeight).reduced(4);
    viewerButton.setBounds(bar.removeFromLeft(150));
    bar.removeFromLeft(8);
    sourceLabel.setBounds(bar);
    map.setBounds(area);
}
} // namespace tarvo::mapdemo
