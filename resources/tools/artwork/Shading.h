#pragma once

#include <JuceHeader.h>

// Drawing helpers shared by every piece of artwork: shadows, bevels, screws, lettering.
class Shading
{
public:
    // Lettering uses the embedded typefaces; call once before drawing any text.
    static void loadTypefaces(const juce::File& regularTtf, const juce::File& boldTtf);
    static juce::Font font(float heightPx, bool bold);

    static void dropShadow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radiusPx,
                           juce::Point<int> offset);
    static void fillLinear(juce::Graphics& g, const juce::Path& shape, juce::Colour from, juce::Point<float> start,
                           juce::Colour to, juce::Point<float> end);
    // Inset edge: dark along the upper-left rim, light along the lower-right rim, as if light came from above.
    static void insetRim(juce::Graphics& g, const juce::Path& shape, float widthPx, float strength);
    // Raised edge: the opposite of insetRim.
    static void raisedRim(juce::Graphics& g, const juce::Path& shape, float widthPx, float strength);
    static void screw(juce::Graphics& g, juce::Point<float> centre, float radiusPx, float slotAngle);
    static void glow(juce::Graphics& g, juce::Point<float> centre, float radiusPx, juce::Colour colour);
    static void text(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float heightPx,
                     bool bold, juce::Colour colour, juce::Justification justification, float horizontalScale = 1.0f);

private:
    static void rim(juce::Graphics& g, const juce::Path& shape, float widthPx, juce::Colour top, juce::Colour bottom);
};
