#pragma once

#include <JuceHeader.h>

// A small SVG document of black filled paths, for icons that the program recolours by replacing black.
class SvgDocument
{
public:
    SvgDocument(float viewWidth, float viewHeight);

    // Adds a filled path; strokes are turned into outlines before they get here.
    void addPath(const juce::Path& path);
    juce::String toString() const;

    static juce::String pathData(const juce::Path& path);

private:
    float width, height;
    juce::StringArray elements;
};
