#pragma once

#include <JuceHeader.h>

namespace orvane
{
// The 13 x 13 padlock that parameter controls show in their top-left corner while their parameter is locked.
struct LockBadge
{
    static constexpr int kSize = 13;
    static constexpr int kInset = 2; // from the control's top-left corner

    // The badge artwork, decoded straight from the embedded PNG (no image cache).
    static juce::Image loadImage();

    // Shows image scaled into the badge's bounds and lets every click through to what lies below.
    static void configure(juce::ImageComponent& badge, const juce::Image& image, bool alwaysOnTop);

    // The badge's bounds beside a control: in the control's parent when it has one, else inside the control itself.
    static juce::Rectangle<int> boundsFor(const juce::Component& control);
};
} // namespace orvane
