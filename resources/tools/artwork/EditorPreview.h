#pragma once

#include <JuceHeader.h>

class ArtworkWriter;

// A mock-up of the whole editor built from the generated artwork at the positions the editor places it, with the
// line work and captions the editor draws over it: the way to judge the set as one design.
class EditorPreview
{
public:
    explicit EditorPreview(const ArtworkWriter& art);

    // page 0 keyboard, 1 tuning, 2 effects; scale 1 shows the 1100 x 715 window, 2 the artwork's full resolution.
    juce::Image render(int page, float scale) const;

private:
    void place(juce::Graphics& g, const juce::String& fileName, float x, float y, int frame = 0, int frames = 1) const;
    void placeStrip(juce::Graphics& g, const juce::String& fileName, float x, float y, float value,
                    int frames = 129) const;
    void drawSvg(juce::Graphics& g, const juce::String& fileName, juce::Rectangle<float> area,
                 juce::Colour colour) const;

    void separatorGrid(juce::Graphics& g) const;
    void topBar(juce::Graphics& g) const;
    void mainPanel(juce::Graphics& g) const;
    void captions(juce::Graphics& g) const;
    void keyboardPage(juce::Graphics& g, bool withKeys) const;
    void tuningPage(juce::Graphics& g) const;
    void effectsPage(juce::Graphics& g) const;

    const ArtworkWriter& art;
};
