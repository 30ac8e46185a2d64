// Xlib's default error handler ends the process on harmless errors (a BadAtom when a popup opens without a window
// manager); a JUCEApplication installs its own, these tests run without one, so they install this one.

#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

const bool installed = []
{
    XSetErrorHandler(ignoreXError);
    return true;
}();
} // namespace
