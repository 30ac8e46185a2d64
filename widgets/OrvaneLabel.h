#pragma once

#include <JuceHeader.h>

#include <functional>

// A label that can act on a click: with a handler set, a press calls it and the cursor over the label is the pointing
// hand. The editor uses it to make captions flip the switch beside them.
class OrvaneLabel : public juce::Label
{
public:
    OrvaneLabel(const juce::String& name = {}, const juce::String& text = {});

    // Called with the press event (empty: clicks do nothing extra).
    std::function<void(const juce::MouseEvent&)> onMouseDown;
    // The same without the event, for callers that only need to know the label was pressed.
    std::function<void()> onClick;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneLabel)
};
