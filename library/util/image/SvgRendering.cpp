#include "util/image/SvgRendering.h"

#include "util/image/SvgDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
juce::Image renderSvg(const juce::String& svgText, int width, int height)
{
    if (width < 1 || height < 1)
        return {};

    juce::Image image(juce::Image::ARGB, width, height, true);
    // Never the framework's recursive parser: the text comes from outside.
    const auto xml = SvgDocument::read(svgText);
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
