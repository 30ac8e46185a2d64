#pragma once

#include <JuceHeader.h>

class RoutingWindow;

// One effect unit's panel in the routing rack: its artwork, the unit's controls (added by the main window), a grey
// layer shown while the unit is switched off, and the sideways drag that reorders the rack.
class Module : public juce::Component, private juce::Timer
{
public:
    static constexpr int kWidth = 230;
    static constexpr int kHeight = 152;
    static constexpr int kTop = 5;
    static constexpr int kDragTickMs = 30;

    // Grey veil over a switched-off unit.
    class DisabledLayer : public juce::Component
    {
    public:
        void paint(juce::Graphics&) override;
    };

    Module(const juce::String& name, RoutingWindow& owner);
    ~Module() override;

    // The boundary index that the panel's left edge x (in the rack) has reached: round((x + 1) / 230), 0 to 4.
    static int slotForPosition(int x);

    // Bounds of a panel in a slot, in the rack.
    static juce::Rectangle<int> boundsForSlot(int slot) { return {slot * kWidth - 6, kTop, kWidth, kHeight}; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void resized() override;
    void paint(juce::Graphics&) override {}

    // One drag tick: repaint and follow the position (the timer calls it every 30 ms while dragging).
    void timerCallback() override;

    const juce::String name;
    int slot = 0;
    int committedSlot = 0;
    bool draggable = true;
    bool dragging = false;
    bool enabled = true;
    juce::AudioProcessorParameter* enableParameter = nullptr;
    RoutingWindow& owner;
    const int y = kTop;
    juce::ComponentAnimator animator;
    juce::ComponentDragger dragger;
    juce::ImageComponent image;
    DisabledLayer disabledLayer;

private:
    bool acceptsMouse() const;

    JUCE_DECLARE_NON_COPYABLE(Module)
};
