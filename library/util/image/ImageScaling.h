#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** A resized copy of an ARGB, RGB or single-channel image, in the source's
    format, filtered with an interpolating cubic (Catmull-Rom) kernel in both
    directions; edges repeat. ARGB pixels are filtered as the premultiplied
    bytes they are, and no colour ends above its alpha. An invalid image comes
    back for other formats, an invalid source or a size below 1. */
juce::Image scaledImage(const juce::Image& source, int newWidth, int newHeight);

/** scaledImage to the source's size times the factor, each side rounded. */
juce::Image scaledImage(const juce::Image& source, double scaleFactor);
} // namespace tarvo
