#pragma once

#include "editor/NotificationList.h"

#include <JuceHeader.h>

namespace orvane
{
// The notifications panel: a light rounded box of notice rows hanging below the bell, over the dimmed editor. It
// covers its parent (the plug-in window) as a hidden, always-on-top child; the bell fills it (clear, addEntry per
// notice) and opens it with toggle(1). A click on the dimmed area closes it; a click on a row with a link opens the
// link and leaves the panel open.
class NotificationWindow : public juce::Component
{
public:
    static constexpr int kFadeMs = 35;
    static constexpr int kScrollBarThickness = 12;

    explicit NotificationWindow(int panelWidth);
    ~NotificationWindow() override;

    void clear();
    void addEntry(const juce::String& title, const juce::String& text, const juce::String& link,
                  const juce::String& type);
    // The point the box hangs from, in this component's coordinates: its top-right corner lies 24 px below it.
    void updatePosition(int x, int y);
    // Opens the panel (every call); it closes after clicksToClose clicks on the dimmed area.
    void toggle(int clicksToClose);
    // Fades the panel out.
    void hide();

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

    int getNumEntries() const { return list.getNumEntries(); }
    NotificationList::NotificationEntry* getEntry(int index) const { return list.getEntry(index); }
    // The box as drawn.
    juce::Rectangle<float> getPanelBounds() const;
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    void layOut();

    juce::ComponentAnimator fader;
    juce::Viewport viewport;
    NotificationList list;

    int panelWidth;
    int panelHeight = 72;
    int widthAdjust = 0;
    int panelX = 0, panelY = 0;
    int anchorX = 0, anchorY = 0;
    int clickCount = 0;
    int clicksToClose = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NotificationWindow)
};
} // namespace orvane
