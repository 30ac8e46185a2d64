#pragma once

#include <JuceHeader.h>

// The large panel pieces: the window background, the effect-unit plates and the recess behind the effect rack.
class PanelArt
{
public:
    static juce::Image background(int width, int height);

    struct KnobMark
    {
        juce::Point<float> centre; // pixels in the plate image
        float radius;              // pixels; the scale sits just outside it
    };
    struct Plate
    {
        juce::String name;
        juce::String subtitle;
        juce::Colour colour;
        juce::Colour ink;
        juce::Array<KnobMark> knobs;
    };
    static juce::Image effectPlate(int width, int height, const Plate& plate);
    static juce::Image rackRecess(int width, int height);

private:
    static void walnut(juce::Graphics& g, juce::Rectangle<int> area, int seed);
};
