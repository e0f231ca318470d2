#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvo::test
{
/** The X server's picture of an area of the screen, as the user sees it. */
juce::Image captureScreen(juce::Rectangle<int> area);

/** Writes a picture as PNG; false when it could not be written. */
bool writePicture(const juce::Image& image, const juce::File& file);

/** Moves the pointer to a point of the screen through XTEST, as a user would. */
bool movePointerOnScreen(juce::Point<int> point);
} // namespace tarvo::test
