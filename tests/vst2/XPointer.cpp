/*
 * Drives the X server through the XTEST extension to fake pointer motion, button presses and key
 * presses. It also reads the CLIPBOARD as UTF-8 and looks for a mapped window by title. Each
 * function opens its own display connection, which DisplayPtr closes on return, and calls XSync
 * before returning so the server has taken the faked events by then. Window coordinates are first
 * turned into root coordinates, because faked motion is absolute on the default screen.
 */
#include "XPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <memory>
#include <thread>

namespace cambrel::test
{
namespace
{
struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay()
{
    // Null when the display named by the DISPLAY environment variable cannot be opened; every
    // caller checks for it.
    return DisplayPtr(XOpenDisplay(nullptr));
}

bool hasTitle(Display* display, Window window, const std::string& title)
{
    // JUCE writes its titles as UTF-8, which XFetchName does not return;
    // for the plain ASCII titles compared here the raw bytes are the text.
    XTextProperty name{};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr)
        return false;
    const bool same = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return same;
}

bool findMapped(Display* display, Window window, const std::string& title, int depth)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
        hasTitle(display, window, title))
        return true;
    // Depth counts the levels still to search below this window. topLevelWindowShows passes 2,
    // which reaches the root's children and grandchildren.
    if (depth == 0)
        return false;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    // Stops at the first match; the children array is freed however the loop ends.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findMapped(display, children[i], title, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

bool canFakePointer()
{
    auto display = openDisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor);
}

bool movePointerInWindow(unsigned long window, int x, int y)
{
    auto display = openDisplay();
    if (display == nullptr)
        return false;
    Display* d = display.get();
    int rootX = 0, rootY = 0;
    Window child = 0;
    // False means the window and the root are on different screens; no event is faked then.
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child))
        return false;
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XSync(d, False);
    return true;
}

bool setButton(int button, bool pressed)
{
    auto display = openDisplay();
    if (display == nullptr)
        return false;
    XTestFakeButtonEvent(display.get(), static_cast<unsigned int>(button), pressed ? True : False,
                         CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool typeKey(char character)
{
    auto display = openDisplay();
    if (display == nullptr)
        return false;
    Display* d = display.get();
    const char name[] = {character, 0};
    // XStringToKeysym takes keysym names, which for letters and digits are the character itself
    // but for space is the word "space", hence the special case. A character with no keysym, or
    // with no key on this keyboard, gives false.
    const KeySym symbol = character == ' ' ? XK_space : XStringToKeysym(name);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    // The release follows 30 ms after the press.
    XTestFakeKeyEvent(d, code, False, 30);
    XSync(d, False);
    return true;
}

bool clickInWindow(unsigned long window, int x, int y)
{
    auto display = openDisplay();
    if (display == nullptr)
        return false;
    Display* d = display.get();
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child))
        return false;
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    // On button 1, the press follows the motion by 30 ms and the release follows the press by
    // another 30 ms.
    XTestFakeButtonEvent(d, 1, True, 30);
    XTestFakeButtonEvent(d, 1, False, 30);
    XSync(d, False);
    return true;
}

std::string clipboardText()
{
    auto display = openDisplay();
    if (display == nullptr)
        return {};
    Display* d = display.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    // The owner writes its answer into this property on our own 1x1 window, which is destroyed on
    // every path after it is made.
    const Atom property = XInternAtom(d, "CAMBREL_TEST_PASTE", False);
    if (XGetSelectionOwner(d, clipboard) == None)
        return {};
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, property, window, CurrentTime);
    XFlush(d);

    std::string text;
    // The owner answers from its own message thread: poll for its SelectionNotify.
    for (int attempt = 0; attempt < 250; ++attempt)
    {
        XEvent event;
        if (XCheckTypedWindowEvent(d, window, SelectionNotify, &event) == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // A None property means the owner refused the conversion to UTF-8, and the result is empty
        // text.
        if (event.xselection.property == None)
            break;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads up to 1<<20 32-bit units and deletes the property in the same call; with 8-bit
        // data, items is the byte count.
        if (XGetWindowProperty(d, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr)
        {
            text.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        break;
    }
    XDestroyWindow(d, window);
    return text;
}

bool topLevelWindowShows(const std::string& title)
{
    auto display = openDisplay();
    return display != nullptr && findMapped(display.get(), DefaultRootWindow(display.get()), title, 2);
}
} // namespace cambrel::test
