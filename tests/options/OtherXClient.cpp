/*
 * Acts as a second X client on the default display, with its own small unmapped window, so tests
 * can exchange CLIPBOARD text with the JUCE application the way another program would. The
 * constructor opens the display and interns the atoms once. isConnected reports whether that
 * worked, and the other calls dereference the display without checking, so it has to be asked
 * first. readClipboard requests the selection as UTF8_STRING and polls for the reply.
 * serveClipboard takes ownership and answers requests until stopServing is set, updating
 * ownsClipboard and requestsAnswered for another thread to watch.
 */
#include "OtherXClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace kav41test
{
namespace
{
// Total time readClipboard waits for a reply before giving up with nullopt.
constexpr auto kClipboardWait = std::chrono::seconds(5);
// Gap between repeated conversion requests, which allows about 50 requests within one wait.
constexpr auto kRequestRepeat = std::chrono::milliseconds(100);
} // namespace

// The Xlib handles and the atoms interned in the constructor; they stay null or None when the
// display failed to open.
struct OtherXClient::Connection
{
    Display* display = nullptr;
    Window window = 0;
    // property names the property on this client's window where the owner places the converted
    // text.
    Atom clipboard = None, utf8String = None, targets = None, property = None;
};

OtherXClient::OtherXClient()
    : connection(std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = XOpenDisplay(nullptr);
    if (c.display == nullptr)
        return;
    // A 1×1 borderless window that is never mapped; it exists only to request and own selections.
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    c.clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    c.utf8String = XInternAtom(c.display, "UTF8_STRING", False);
    c.targets = XInternAtom(c.display, "TARGETS", False);
    c.property = XInternAtom(c.display, "KAV41_TEST_CLIPBOARD", False);
}

OtherXClient::~OtherXClient()
{
    // There is nothing to release when the display never opened.
    if (connection->display == nullptr)
        return;
    XDestroyWindow(connection->display, connection->window);
    XCloseDisplay(connection->display);
}

bool OtherXClient::isConnected() const
{
    return connection->display != nullptr;
}

std::optional<std::string> OtherXClient::readClipboard()
{
    auto& c = *connection;
    const auto deadline = std::chrono::steady_clock::now() + kClipboardWait;
    // The first request goes out at once, and later ones follow every kRequestRepeat.
    auto nextRequest = std::chrono::steady_clock::now();

    while (std::chrono::steady_clock::now() < deadline)
    {
        // JUCE's message loop looks at its X connection only when data arrives on the socket: a request that an
        // earlier Xlib call of JUCE's already read waits in its queue until the next event. Without a desktop full of
        // traffic, asking again is that next event.
        if (std::chrono::steady_clock::now() >= nextRequest)
        {
            XConvertSelection(c.display, c.clipboard, c.utf8String, c.property, c.window, CurrentTime);
            XFlush(c.display);
            // Advancing from the schedule rather than from now keeps the cadence steady even after
            // a slow pass.
            nextRequest += kRequestRepeat;
        }

        XEvent event;
        // Only SelectionNotify events for this window are taken from the queue; other events stay
        // in it.
        if (!XCheckTypedWindowEvent(c.display, c.window, SelectionNotify, &event))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (event.xselection.property == None)
            continue; // refused, or no owner yet: the next request may find one

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        // Reads up to 1<<20 32-bit units (4 MiB) and deletes the property (True) so a later
        // request starts clean; a failed read returns an empty string rather than nullopt.
        if (XGetWindowProperty(c.display, c.window, c.property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return text;
    }
    return std::nullopt;
}

void OtherXClient::serveClipboard(const std::string& text)
{
    auto& c = *connection;
    // Ownership is claimed at CurrentTime; reading the owner back confirms the server accepted the
    // claim, and ownsClipboard passes that to the waiting test.
    XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
    XFlush(c.display);
    ownsClipboard = XGetSelectionOwner(c.display, c.clipboard) == c.window;

    // stopServing is checked between events, with 1 ms sleeps while idle.
    while (!stopServing)
    {
        XEvent event;
        if (!XCheckTypedWindowEvent(c.display, c.window, SelectionRequest, &event))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }

        const auto& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Any target other than the two text targets or TARGETS gets this refusal.
        reply.property = None; // refused

        if (request.target == c.utf8String || request.target == XA_STRING)
        {
            // Format 8 stores the text's bytes as they are, with no terminator.
            XChangeProperty(c.display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            reply.property = request.property;
        }
        else if (request.target == c.targets)
        {
            // TARGETS is answered with the two text targets as a list of 32-bit atoms.
            const Atom offered[] = {c.utf8String, XA_STRING};
            XChangeProperty(c.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            reply.property = request.property;
        }

        // An event mask of 0 sends the reply to the client that created the requestor window.
        XSendEvent(c.display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(c.display);
        // Refusals are counted too.
        ++requestsAnswered;
    }
}
} // namespace kav41test
