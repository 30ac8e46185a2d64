#pragma once

// Tests on a real X display (CTest runs the GUI test executables on a virtual display of their own, with no window
// manager: tests/support/run-on-xvfb.sh).
//
// Without a window manager the atoms it would create ("WM_PROTOCOLS", "WM_STATE", "_NET_WM_STATE"...) do not exist;
// JUCE looks them up only-if-they-exist and passes the None it gets back to XChangeProperty/XGetWindowProperty when a
// window opens, so the X server answers BadAtom. JUCE installs an error handler that ignores such errors only inside a
// JUCEApplication; a plug-in or a test has Xlib's default one, which ends the process. The tests' main therefore
// installs installXErrorHandler() before JUCE starts: errors are counted and each kind is reported once on stderr.
//
// (No JUCE here: Xlib's and JUCE's global names collide, so the handler's source includes only Xlib.)

#include <cstdint>
#include <string>
#include <vector>

namespace kav41test
{
// Replaces Xlib's default error handler (process-wide).
void installXErrorHandler();

// X errors seen since the handler was installed, and the last one as text ("BadAtom ... on X_ChangeProperty ...").
int xErrorCount();
std::string lastXError();

// Whether an X display is named (DISPLAY set). Tests that need real windows skip without one.
bool hasXDisplay();

// Runs xdotool with the arguments while the message loop keeps running (the events it makes are delivered meanwhile);
// true when it exits with 0 within the time.
bool runXdotool(const std::vector<std::string>& arguments, int timeoutMilliseconds = 5000);

// The top-level window under the X pointer (its X id) and its top-left corner on the screen; false when the pointer is
// over no window or no display can be opened.
bool topLevelWindowUnderPointer(std::uintptr_t& window, int& left, int& top);

// Sends the window a client message that means nothing to it: an event on the connection of the process that owns it.
void sendWakeEvent(std::uintptr_t window);

// Reads back an area of the screen as the X server shows it (0xAARRGGBB, opaque, rows top to bottom); false when no
// display can be opened or the area is not on the screen.
bool readScreenPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& argb);
} // namespace kav41test
