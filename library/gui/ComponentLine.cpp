/*
 * Formats one component as a text line of padded columns: the readable class name in brackets, the
 * quoted component name, its parent-relative bounds as x y width height, and the words Opaque and
 * Unclipped when those flags are set.
 */
#include "gui/ComponentLine.h"

#include "gui/ComponentClassName.h"

namespace tarvo
{
juce::String componentLine(const juce::Component& component)
{
    const auto bounds = component.getBounds();
    const juce::String opaque = component.isOpaque() ? " Opaque" : "";
    const juce::String unclipped = component.isPaintingUnclipped() ? " Unclipped" : "";
    return ("[" + componentClassName(component) + "]").paddedRight(' ', 60) +
           (" \"" + component.getName() + "\"").paddedRight(' ', 20) +
           (" (" + juce::String(bounds.getX()) + " " + juce::String(bounds.getY()) + " " +
            juce::String(bounds.getWidth()) + " " + juce::String(bounds.getHeight()) + ")")
               .paddedRight(' ', 20) +
           opaque.paddedRight(' ', 8) + unclipped.paddedRight(' ', 11);
}
} // namespace tarvo
