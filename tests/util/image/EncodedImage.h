#pragma once

#include <juce_graphics/juce_graphics.h>
#include <string>

namespace tarvo::test
{
/** The bytes of a picture of one colour, as the framework's writer of the
    format gives them. */
inline std::string encodedImage(juce::ImageFileFormat& format, juce::Colour colour, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream stream;
    format.writeImageToStream(image, stream);
    return std::string(static_cast<const char*>(stream.getData()), stream.getDataSize());
}
} // namespace tarvo::test
