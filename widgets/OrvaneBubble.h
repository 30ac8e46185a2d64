#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A text bubble, plain or with an arrow, that fades out when clicked and then sends a change message. Its creator sets
// the text, font, arrow, body area and arrow tip and shows it.
class OrvaneBubble : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int kFadeOutMs = 300;

    OrvaneBubble() = default;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    juce::Font font;
    juce::String text;
    bool hasArrow = false;
    juce::Rectangle<float> bodyArea;
    juce::Point<float> arrowTip;
    juce::ComponentAnimator animator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneBubble)
};
} // namespace orvane
