#pragma once

#include <JuceHeader.h>

namespace orvane
{
// Covers the editor while its artwork is re-rendered: a translucent veil, a word with an animated ellipsis and a
// dashed frame. The owner starts the timer when it shows the overlay and stops it when it hides it.
class LoadingOverlay : public juce::Component, public juce::Timer
{
public:
    static constexpr int kTickMs = 350;

    LoadingOverlay() = default;

    void paint(juce::Graphics&) override;
    void timerCallback() override;

    juce::String dots;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoadingOverlay)
};
} // namespace orvane
