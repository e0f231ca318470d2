/*
 * Hosts a plug-in's editor in a plain Xlib window. The constructor installs a process-wide handler
 * that only counts X errors, then connects to the default display. open makes and maps a window at
 * the editor's size, registers a resize callback, and asks the effect to open its editor in that
 * window; close undoes these steps in reverse. idleFor drives the editor's idle calls and the X
 * event queue, and childWindows and capture inspect what the editor has made and drawn while the
 * window is open.
 */
#include "EditorHostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace tarvo::vst2host
{
namespace
{
// X errors of every connection in the process; the handler is process-wide.
std::atomic<int> xErrors{0};

int recordXError(Display*, XErrorEvent*)
{
    // Returning 0 lets the program go on; Xlib's default handler would print the error and exit.
    ++xErrors;
    return 0;
}

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

EditorHostWindow::EditorHostWindow()
{
    // The handler is installed before connecting, so errors on any connection are counted.
    XSetErrorHandler(recordXError);
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        failure = "cannot connect to the X display";
}

EditorHostWindow::~EditorHostWindow()
{
    close();
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

bool EditorHostWindow::isConnected() const noexcept
{
    return display != nullptr;
}

bool EditorHostWindow::open(HostedEffect& hostedEffect)
{
    // Only one editor at a time: open fails without a connection or while a window is already
    // open.
    if (display == nullptr || window != 0)
        return false;
    if (!takeEditorSize(hostedEffect))
        return false;

    Display* x = asDisplay(display);
    const int screen = DefaultScreen(x);
    window = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(windowWidth),
                                 static_cast<unsigned>(windowHeight), 0, BlackPixel(x, screen),
                                 BlackPixel(x, screen));
    XStoreName(x, window, hostedEffect.effectName().c_str());
    XSelectInput(x, window, StructureNotifyMask | ExposureMask);
    XMapWindow(x, window);
    // The sync makes sure the window exists on the server before the plug-in is given its id.
    XSync(x, False);

    effect = &hostedEffect;
    effect->onSizeWindow(
        [this](int newWidth, int newHeight)
        {
            // Requests before a window exists, or with a size that is not positive, are refused.
            // The new size is stored so that capture reads the whole area.
            if (window == 0 || newWidth <= 0 || newHeight <= 0)
                return false;
            windowWidth = newWidth;
            windowHeight = newHeight;
            XResizeWindow(asDisplay(display), window, static_cast<unsigned>(newWidth),
                          static_cast<unsigned>(newHeight));
            XFlush(asDisplay(display));
            return true;
        });
    // The window id goes in as the pointer argument, and the display as the integer.
    if (!effect->openEditor(reinterpret_cast<void*>(window), reinterpret_cast<intptr_t>(display)))
    {
        failure = "the plug-in's editor did not open";
        // close() clears the callback and destroys the window, so only the failure text remains.
        close();
        return false;
    }
    XSync(x, False);
    return true;
}

void EditorHostWindow::close()
{
    if (effect != nullptr)
    {
        // The editor is closed and the callback removed before the window is destroyed, so the
        // plug-in is not left with a dead window or a dangling `this`.
        effect->closeEditor();
        effect->onSizeWindow(nullptr);
        effect = nullptr;
    }
    if (window != 0)
    {
        XDestroyWindow(asDisplay(display), window);
        XSync(asDisplay(display), False);
        window = 0;
    }
}

void EditorHostWindow::idleFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // do/while: even idleFor(0) runs one idle round and one sleep.
    do
    {
        if (effect != nullptr)
            effect->idleEditor();
        handleEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // about 60 Hz, as hosts idle
    } while (std::chrono::steady_clock::now() < end);
}

void EditorHostWindow::handleEvents()
{
    if (display == nullptr)
        return;
    Display* x = asDisplay(display);
    while (XPending(x) > 0)
    {
        XEvent event;
        XNextEvent(x, &event);
        // ConfigureNotify events, selected by StructureNotifyMask, keep the stored size in step
        // with resizes made by the plug-in or the window manager. All other events are dropped.
        if (event.type == ConfigureNotify && event.xconfigure.window == window)
        {
            windowWidth = event.xconfigure.width;
            windowHeight = event.xconfigure.height;
        }
    }
}

int EditorHostWindow::numChildWindows() const
{
    return static_cast<int>(childWindows().size());
}

std::vector<EditorHostWindow::ChildWindow> EditorHostWindow::childWindows() const
{
    if (window == 0)
        return {};
    Display* x = asDisplay(display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree returns 0 on failure; on success the list it returns must be freed with XFree.
    if (XQueryTree(x, window, &root, &parent, &children, &count) == 0)
        return {};
    std::vector<ChildWindow> found;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, children[i], &attributes) != 0)
            found.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

std::vector<uint32_t> EditorHostWindow::capture() const
{
    if (window == 0)
        return {};
    Display* x = asDisplay(display);
    // The sync lets pending drawing reach the server before the pixels are read.
    XSync(x, False);
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(windowWidth),
                              static_cast<unsigned>(windowHeight), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight));
    for (int y = 0; y < windowHeight; ++y)
        for (int column = 0; column < windowWidth; ++column)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

int EditorHostWindow::xErrorCount() const noexcept
{
    // The count is never reset and includes errors on every connection since the constructor ran.
    return xErrors.load();
}
} // namespace tarvo::vst2host
