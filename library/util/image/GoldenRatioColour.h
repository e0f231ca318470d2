#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** Well-separated colours for a sequence: the hue steps by the golden ratio's
    fraction for each index, at saturation 0.8, brightness 0.95, opaque. */
juce::Colour goldenRatioColour(int index);
} // namespace tarvo
