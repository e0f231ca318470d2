#pragma once

#include "support/EnvironmentVariable.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <string>

namespace tarvo::test
{
/** A tile picture of one colour, encoded as the given format writes it. */
inline std::string encodedTile(juce::ImageFileFormat& format, juce::Colour colour, int width = 256,
                               int height = 256)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream stream;
    format.writeImageToStream(image, stream);
    return std::string(static_cast<const char*>(stream.getData()), stream.getDataSize());
}

inline std::string pngTile(juce::Colour colour, int width = 256, int height = 256)
{
    juce::PNGImageFormat png;
    return encodedTile(png, colour, width, height);
}

inline std::string jpegTile(juce::Colour colour)
{
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.95f);
    return encodedTile(jpeg, colour);
}

inline ScriptedAnswer imageAnswer(const std::string& body, int delayMs = 0)
{
    ScriptedAnswer answer;
    answer.body = body;
    answer.delayMs = delayMs;
    answer.contentType = "image/png";
    return answer;
}

/** A fresh, empty folder inside the test's temporary home. */
inline juce::File freshFolder(const juce::String& name)
{
    const auto folder = juce::File(temporaryHome().string()).getChildFile(name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** The placeholder's grey. */
inline bool isPlaceholder(const juce::Image& image)
{
    return image.isValid() && image.getWidth() == 256 && image.getPixelAt(0, 0) == juce::Colour(0xff808080) &&
           image.getPixelAt(255, 255) == juce::Colour(0xff808080);
}

/** Whether two colours agree within a JPEG's rounding. */
inline bool nearlySameColour(juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

/** Tests that reach the local server directly, whatever proxy is set. */
inline void bypassProxies()
{
    bypassProxyForLocalServers();
}
} // namespace tarvo::test
