#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** Draws SVG text into a new, cleared ARGB image of the given size, scaled to
    fit with its proportions kept and centred. The text is read as
    SvgDocument::read reads it (bounded nesting, embedded images decoded
    safely, no files read); text that is not an SVG document, or that it
    refuses, gives the blank image; a size below 1 gives an invalid image.
    May be called from any thread: the drawing holds the message manager's
    lock, so a caller off the message thread waits for the message loop. */
juce::Image renderSvg(const juce::String& svgText, int width, int height);
} // namespace tarvo
