/*
 * Replaces Xlib's default error handler, which ends the process, with one that counts X errors,
 * keeps the last as text and prints each kind once; it also opens short-lived display connections
 * to read screen pixels, find the top-level window under the pointer and send a window a client
 * message. recordXError is the only writer of the shared state; lastXError reads it under the same
 * mutex. Each helper opens its own connection from DISPLAY and closes it before returning, so no
 * connection is kept between calls.
 */
#include "support/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace kav41test
{
namespace
{
// Atomic so xErrorCount reads it from any thread without the mutex.
std::atomic<int> errorCount{0};
std::mutex lastErrorLock;
std::string lastError;
// Only grows: a kind printed once is never printed again.
std::set<std::pair<int, int>> reportedKinds; // (error code, request code)

std::string describe(Display* display, const XErrorEvent& event)
{
    char error[128] = {};
    char request[128] = {};
    // Both read Xlib's local tables; neither sends a request (a handler must not).
    XGetErrorText(display, event.error_code, error, sizeof(error));
    XGetErrorDatabaseText(display, "XRequest", std::to_string(event.request_code).c_str(), "unknown request", request,
                          sizeof(request));
    return std::string(error) + " on " + request + " (resource " + std::to_string(event.resourceid) + ")";
}

// Returning, rather than exiting, is what keeps the process running after the error.
int recordXError(Display* display, XErrorEvent* event)
{
    ++errorCount;
    // The text is built before locking, so the mutex covers only the set and the string.
    auto text = describe(display, *event);
    const std::lock_guard<std::mutex> lock(lastErrorLock);
    // insert reports true only for a new pair: the first BadAtom on X_ChangeProperty is printed,
    // later ones only counted and kept as last error.
    if (reportedKinds.insert({event->error_code, event->request_code}).second)
        std::fprintf(stderr, "X error ignored: %s\n", text.c_str());
    lastError = std::move(text);
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler(recordXError);
}

int xErrorCount()
{
    return errorCount.load();
}

std::string lastXError()
{
    const std::lock_guard<std::mutex> lock(lastErrorLock);
    return lastError;
}

bool readScreenPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& argb)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;

    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    bool read = false;

    // The whole area must lie inside the root window: on a screen 1024 wide, x 1000 with width 100
    // is refused and argb is left as it was.
    if (x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= attributes.width && y + height <= attributes.height)
    {
        if (XImage* image = XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap))
        {
            argb.resize((size_t)width * (size_t)height);
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    argb[(size_t)row * (size_t)width + (size_t)column] =
                        0xff000000u | (std::uint32_t)(XGetPixel(image, column, row) & 0xffffffu);
            XDestroyImage(image);
            read = true;
        }
    }

    XCloseDisplay(display);
    return read;
}

bool topLevelWindowUnderPointer(std::uintptr_t& window, int& left, int& top)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;

    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, child = 0, unused = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // child is the root's child under the pointer, the top-level window; translating its origin
    // (0, 0) to the root gives its top-left corner. Short-circuiting leaves left and top unchanged
    // when no window is found.
    bool found = XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &buttons) &&
                 child != 0 && XTranslateCoordinates(display, child, root, 0, 0, &left, &top, &unused);
    window = found ? static_cast<std::uintptr_t>(child) : 0;

    XCloseDisplay(display);
    return found;
}

void sendWakeEvent(std::uintptr_t window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    // False creates the atom when it does not exist yet.
    event.xclient.message_type = XInternAtom(display, "KAV41_TEST_WAKE", False);
    event.xclient.format = 32;
    // With no event mask the event goes to the client that created the window.
    XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
    XCloseDisplay(display); // flushes
}
} // namespace kav41test
