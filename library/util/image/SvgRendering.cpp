#include "util/image/SvgRendering.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
juce::Image renderSvg(const juce::String& svgText, int width, int height)
{
    if (width < 1 || height < 1)
        return {};

    juce::Image image(juce::Image::ARGB, width, height, true);
    const auto xml = juce::parseXML(svgText);
    if (xml == nullptr)
        return image;

    // Drawables are components: they are made and drawn under the lock.
    const juce::MessageManagerLock lock;
    if (const auto drawable = juce::Drawable::createFromSVG(*xml))
    {
        juce::Graphics g(image);
        drawable->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}
} // namespace tarvo
