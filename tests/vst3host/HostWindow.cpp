/*
 * Holds one Xlib connection and one plain top-level window for a plug-in view to embed in, and
 * drives the real pointer through XTest: movePointer maps window coordinates to root coordinates
 * before faking motion, and setButton presses or releases button 1 wherever the pointer is. Each
 * call ends with XSync, so the server has handled it before the caller goes on.
 */
#include "vst3host/HostWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kav41host
{
namespace
{
Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

HostWindow::HostWindow(int width, int height)
{
    auto* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return;
    // Kept even when XTest is missing, so the destructor still closes it; window then stays 0 and
    // isOpen reports false.
    display = x;

    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor))
        return;

    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0);
    XMapRaised(x, window);
    XSync(x, False);
}

HostWindow::~HostWindow()
{
    if (window != 0)
        XDestroyWindow(asDisplay(display), window);
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

void HostWindow::resize(int width, int height)
{
    XResizeWindow(asDisplay(display), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(asDisplay(display), False);
}

int HostWindow::childWindowCount() const
{
    // Requests still queued on this connection reach the server before the tree is read; -1 when
    // the query fails.
    XSync(asDisplay(display), False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(asDisplay(display), window, &root, &parent, &children, &count) == 0)
        return -1;
    if (children != nullptr)
        XFree(children);
    return static_cast<int>(count);
}

void HostWindow::movePointer(int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    auto* d = asDisplay(display);
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    XSync(d, False);
}

void HostWindow::setButton(bool down)
{
    XTestFakeButtonEvent(asDisplay(display), 1, down ? True : False, CurrentTime);
    XSync(asDisplay(display), False);
}
} // namespace kav41host
