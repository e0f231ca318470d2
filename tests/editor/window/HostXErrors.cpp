#include "HostXErrors.h"

#include <X11/Xlib.h>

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
} // namespace tarvo::test
