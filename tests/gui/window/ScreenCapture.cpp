/*
 * Helpers for window tests that talk to the X server through their own short-lived connection,
 * closed by DisplayPtr on every return. captureScreen copies pixels of the root window into an
 * opaque juce image. writePicture stores an image as PNG, and movePointerOnScreen moves the real
 * pointer with an XTEST motion event.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <memory>

namespace tarvo::test
{
namespace
{
// Lets unique_ptr close the display connection on every path out of a function.
struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
} // namespace

juce::Image captureScreen(juce::Rectangle<int> area)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    // Returns an empty image when there is no display or the area is empty.
    if (display == nullptr || area.isEmpty())
        return {};
    // Reading the root window yields whatever is on screen there, including other windows.
    XImage* picture = XGetImage(display.get(), DefaultRootWindow(display.get()), area.getX(), area.getY(),
                                static_cast<unsigned int>(area.getWidth()),
                                static_cast<unsigned int>(area.getHeight()), AllPlanes, ZPixmap);
    if (picture == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint32>(0xff000000u |
                                                                    (XGetPixel(picture, x, y) & 0xffffffu))));
    XDestroyImage(picture);
    return image;
}

bool writePicture(const juce::Image& image, const juce::File& file)
{
    // Deletes any old file first, since a FileOutputStream on an existing file writes after its
    // end.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
}

bool movePointerOnScreen(juce::Point<int> point)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
        return false;
    XTestFakeMotionEvent(display.get(), DefaultScreen(display.get()), point.x, point.y, CurrentTime);
    // Flushes the event to the server before the connection is closed.
    XSync(display.get(), False);
    return true;
}
} // namespace tarvo::test
