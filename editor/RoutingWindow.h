#pragma once

#include "editor/Module.h"

#include <JuceHeader.h>

#include <array>

class KV41Processor;

// The effect-routing rack: four unit panels in a row of slots. Dragging a panel sideways slides the others out of its
// way; the release writes the new order to the processor, whose renderer runs the units in that order.
class RoutingWindow : public juce::Component, public juce::ChangeBroadcaster, public juce::ActionBroadcaster
{
public:
    static constexpr int kNumSlots = 4;
    static constexpr int kSlideMs = 90;
    static constexpr int kFadeMs = 35;

    using Order = std::array<int, kNumSlots>; // slot -> effect id (0 echo, 1 drive, 2 phaser, 3 spring)

    // Follows the panel being dragged; draws nothing.
    class Indicator : public juce::Component
    {
    public:
        void paint(juce::Graphics&) override {}
    };

    explicit RoutingWindow(KV41Processor& processor);
    ~RoutingWindow() override;

    // Fetches the panels' artwork from the image cache (again after a brightness or contrast change).
    void loadArtwork();
    // Puts every panel at once into the slot the processor's order gives it; the processor is not written.
    void layoutModules();
    // Copies each unit's on/off state into its panel.
    void refreshEnabledStates();
    // Reorders after a panel moved; on release (finished) the order is written to the processor.
    void moduleMoved(Module* moved, bool finished);
    // Slides every panel not being dragged to its slot, rebuilds `order` and, when asked, writes the processor's order
    // (as one value: the audio thread sees the old order or the new one, never a mix).
    void animateModules(bool writeToProcessor, int durationMs);
    // Adopts the processor's order with a slide when it differs from the rack's and no panel is dragged.
    void syncFromProcessor(int durationMs);
    void show();
    void hide();
    void deselectOthers(Module& keep);

    void mouseDown(const juce::MouseEvent&) override {}
    void paint(juce::Graphics&) override {}
    void resized() override {}

    // The processor's order (always a permutation of the four units).
    Order readProcessorOrder() const;

    Module echoModule{"ECHO", *this};
    Module driveModule{"DRIVE", *this};
    Module phaserModule{"PHASER", *this};
    Module springModule{"SPRING", *this};
    std::array<Module*, kNumSlots> modules{};
    Order order{{0, 1, 2, 3}};
    Indicator indicator;
    juce::ComponentAnimator fader;
    KV41Processor& processor;

private:
    void writeProcessorOrder(const Order& newOrder);
    void takeSlotsFrom(const Order& source);

    JUCE_DECLARE_NON_COPYABLE(RoutingWindow)
};
