#pragma once

// A top-level X window on the host's own X connection, for a plug-in's view to be embedded in, and the pointer moved
// and clicked there through the XTest extension, as a hand does. (No JUCE here: Xlib's and JUCE's global names
// collide.)

namespace kav41host
{
class HostWindow
{
public:
    // Opens the display named by DISPLAY and maps a window of the size at the screen's top left corner.
    HostWindow(int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // False without a display or without the XTest extension.
    bool isOpen() const { return window != 0; }
    unsigned long id() const { return window; }
    void resize(int width, int height);
    // Windows embedded in this one.
    int childWindowCount() const;

    // The pointer moved to a point of the window, and the left button pressed or released there.
    void movePointer(int x, int y);
    void setButton(bool down);

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace kav41host
