#pragma once

#include <JuceHeader.h>

// The line work that groups the main panel's controls: section frames, slider scale ticks, knob marks and the orange
// frames behind the two section titles. Laid over the whole window behind the controls; buffered, as it never changes.
class SeparatorGrid : public juce::Component
{
public:
    SeparatorGrid();

    void paint(juce::Graphics&) override;
};
