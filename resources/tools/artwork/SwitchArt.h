#pragma once

#include <JuceHeader.h>

// Switches and buttons, each drawn in its off and its on state.
class SwitchArt
{
public:
    // Lit rocker tab of the voice sections.
    static juce::Image rockerTab(int width, int height, juce::Colour colour, bool on);
    // Bat-handle toggle; position -1 down, 0 centre (end-on), +1 up.
    static void drawLever(juce::Graphics& g, juce::Rectangle<float> area, int position);
    static juce::Image lever(int width, int height, bool up);
    static juce::Image threeWayLever(int width, int frameHeight);
    // Effect on/off: indicator lamp beside a chrome push button.
    static juce::Image stomp(int width, int height, bool on);
    static juce::Image sync(int width, int height, bool on);
    static juce::Image fxRocker(int width, int height, bool on);
    static juce::Image viewTab(int width, int height, bool on);
    static juce::Image latchButton(int width, int height, bool on);
    static juce::Image pushButton(int width, int height, bool on);

private:
    static void lamp(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool on);
};
