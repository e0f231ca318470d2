/*
 * Paints the magnified grab and frames the block standing for the pixel under the mouse.
 */
#include "gui/ComponentViewer.h"

namespace tarvo
{
void ComponentViewer::Snapshot::setImage(const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

juce::Point<int> ComponentViewer::Snapshot::getMarkedPixelPosition() const
{
    if (zoom <= 0)
        return {};
    return {zoom * ((getWidth() / zoom + 1) / 2), zoom * ((getHeight() / zoom + 1) / 2)};
}

void ComponentViewer::Snapshot::paint(juce::Graphics& g)
{
    if (!image.isValid() || zoom <= 0 || scale == 0.0f)
        return;
    g.drawImageAt(image, 0, 0);
    const auto marked = getMarkedPixelPosition();
    g.setColour(image.getPixelAt(marked.x, marked.y).contrasting(1.0f));
    // The frame covers one physical pixel's block, zoom/scale wide: zoom 10 at scale 2 gives 5.
    const auto side = static_cast<int>(static_cast<float>(zoom) / scale);
    g.drawRect(marked.x, marked.y, side, side, 1);
}
} // namespace tarvo
