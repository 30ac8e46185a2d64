#pragma once

// Components shown as real top-level windows on the test's X display (see XDisplay.h), and pictures of them as the X
// server shows them.

#include "support/XDisplay.h"

#include <JuceHeader.h>

namespace kav41test
{
// A popup menu ignores a click that ends within 250 ms of its window's creation (JUCE's guard against the release of
// the press that opened it): a test that clicks an item on screen waits this long after the menu has appeared.
constexpr int kMenuClickGuardMs = 400;

// Adds the component to the desktop as a top-level window at the position, shows it and gives its window the X
// server's keyboard focus: without a window manager nobody else does, and JUCE counts the process as inactive (popup
// menus close at once) until one of its windows has the focus. Returns once the window is on screen and focused; a
// child that should take the keys grabs the focus itself afterwards.
void showOnScreen(juce::Component& component, juce::Point<int> topLeft);

// Runs the message loop until the condition holds (true) or the time is up (false). JUCE reads its X connection when
// data arrives there, so events that Xlib took in while JUCE waited for a reply from the server (a popup menu asks for
// the buttons 20 times a second, a keyboard for the keys held) wait for the next event: this sends one every 100 ms.
bool pumpUntilWithXEvents(const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

// Moves the X pointer to a point of the target (in its own coordinates) and clicks the left button there. The press
// waits until the X server shows the target's window under the pointer where JUCE has put it, and the release until
// this process's message loop has seen the press: on a loaded display the server can lag JUCE's view of its windows
// and drop a press. False when the target never gets the press.
bool clickOnScreen(const juce::Component& target, juce::Point<int> localPoint);
// The same at the target's centre.
bool clickOnScreen(const juce::Component& target);

// The area of the screen (JUCE's screen coordinates at scale 1) as the X server shows it, after the pending repaints
// have been drawn; an invalid image when it cannot be read.
juce::Image captureScreen(juce::Rectangle<int> area);

// The component's window as it is on screen.
juce::Image captureOnScreen(juce::Component& component);

// Share of pixels of two pictures of one size whose colour channels differ by at most 4 steps (0 for sizes that
// differ): how far a picture on screen matches what the component paints.
double matchingPixelShare(const juce::Image& a, const juce::Image& b);

// Writes a PNG into the folder under the working directory (the build folder under CTest), replacing an older one;
// returns the file, or an empty File when it could not be written.
juce::File writePng(const juce::Image& image, const juce::String& folder, const juce::String& name);
} // namespace kav41test
