#pragma once

#include <JuceHeader.h>

// Connector drawings between controls. Each paints a fixed shape scaled to nothing but its own bounds.

// The frame around the two wheels and their knobs on the keyboard page.
class ModLink : public juce::Component
{
public:
    void paint(juce::Graphics&) override;
};

// A short horizontal link ending in a square dot (tuning panel, random button to amount knob).
class StraightLink : public juce::Component
{
public:
    void paint(juce::Graphics&) override;
};

// An elbow link ending in a square dot (tuning panel, drift knob to rate knob).
class Link2 : public juce::Component
{
public:
    void paint(juce::Graphics&) override;
};
