/*
 * Hosts a CLAP plug-in's editor in a plain X11 window for tests. Open takes the GUI extension
 * through create, get_size, a mapped window of that size, set_parent and show. On each failure
 * after create it calls close, which hides and destroys the GUI if one exists and then removes the
 * window. The destructor closes before releasing the display. Capture and numChildWindows read
 * back from the X server what the plug-in has drawn into the window.
 */
#include "ClapEditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace cambrel::test
{
namespace
{
Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

const tarvo::clap::PluginGui* guiOf(const tarvo::claphost::HostedPlugin& plugin)
{
    return static_cast<const tarvo::clap::PluginGui*>(plugin.extension(tarvo::clap::guiId));
}
} // namespace

ClapEditorWindow::ClapEditorWindow()
    : display(XOpenDisplay(nullptr))
{
}

ClapEditorWindow::~ClapEditorWindow()
{
    close();
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

bool ClapEditorWindow::open(tarvo::claphost::HostedPlugin& hosted)
{
    const auto* gui = guiOf(hosted);
    if (display == nullptr || gui == nullptr)
    {
        // Both missing is reported as no display, the first check.
        failure = display == nullptr ? "no X display" : "the plug-in has no GUI extension";
        return false;
    }
    const auto* raw = hosted.raw();
    if (!gui->create(raw, tarvo::clap::windowApiX11, false))
    {
        failure = "create refused";
        return false;
    }
    // Recorded before the size query so that close destroys the GUI on any later failure.
    plugin = &hosted;
    uint32_t w = 0, h = 0;
    // A size of zero or larger than 4096 in either direction is refused before any window is made.
    if (!gui->getSize(raw, &w, &h) || w == 0 || h == 0 || w > 4096 || h > 4096)
    {
        failure = "no size";
        close();
        return false;
    }
    windowWidth = static_cast<int>(w);
    windowHeight = static_cast<int>(h);
    auto* x = asDisplay(display);
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, h, 0, 0, 0);
    XMapWindow(x, window);
    // Waits until the server has created and mapped the window before its id goes to the plug-in.
    XSync(x, False);

    tarvo::clap::Window parent{};
    parent.api = tarvo::clap::windowApiX11;
    parent.x11 = window;
    if (!gui->setParent(raw, &parent) || !gui->show(raw))
    {
        failure = "set_parent or show refused";
        close();
        return false;
    }
    return true;
}

void ClapEditorWindow::close()
{
    if (plugin != nullptr)
    {
        const auto* gui = guiOf(*plugin);
        gui->hide(plugin->raw());
        gui->destroy(plugin->raw());
        plugin = nullptr;
    }
    if (window != 0)
    {
        XDestroyWindow(asDisplay(display), window);
        XSync(asDisplay(display), False);
        window = 0;
    }
}

int ClapEditorWindow::numChildWindows() const
{
    if (window == 0)
        return 0;
    Window root = 0, parentWindow = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Flushes pending requests so the tree includes the plug-in's child window.
    XSync(asDisplay(display), False);
    if (XQueryTree(asDisplay(display), window, &root, &parentWindow, &children, &count) == 0)
        return 0;
    // The children list belongs to Xlib and must be freed; only the count is returned.
    if (children != nullptr)
        XFree(children);
    return static_cast<int>(count);
}

std::vector<uint32_t> ClapEditorWindow::capture() const
{
    if (window == 0)
        return {};
    auto* x = asDisplay(display);
    XSync(x, False);
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(windowWidth),
                              static_cast<unsigned>(windowHeight), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint32_t> pixels;
    // One entry per pixel, e.g. 400 × 300 reserves 120000.
    pixels.reserve(static_cast<size_t>(windowWidth * windowHeight));
    for (int y = 0; y < windowHeight; ++y)
        for (int column = 0; column < windowWidth; ++column)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}
} // namespace cambrel::test
