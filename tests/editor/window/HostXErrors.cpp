/*
 * Thin Xlib wrappers. One installs an error handler that discards every X error. The other opens
 * its own display connection, sets the input focus on a window and syncs, so the request is
 * processed before the connection closes.
 */
#include "HostXErrors.h"

#include <X11/Xlib.h>
#include <cstdint>

namespace tarvo::test
{
namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void ignoreXErrors()
{
    XSetErrorHandler(ignoreXError);
}

void giveInputFocus(void* nativeWindow)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // The window id arrives as void*, and uintptr_t turns the pointer back into an integral X
    // window id.
    XSetInputFocus(display, static_cast<Window>(reinterpret_cast<uintptr_t>(nativeWindow)), RevertToParent,
                   CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}
} // namespace tarvo::test
