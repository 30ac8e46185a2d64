#pragma once

#include <JuceHeader.h>

// Writes the artwork files and keeps a record of them for the contact sheet.
class ArtworkWriter
{
public:
    explicit ArtworkWriter(const juce::File& resourcesFolder);

    // frames > 1: a vertical film strip whose frames are stacked from the top.
    void writePng(const juce::String& fileName, const juce::Image& image, int frames = 1);
    void writeSvg(const juce::String& fileName, const juce::String& svgText);

    // One image of every piece: strips as frames first, middle and last; SVGs rendered light on dark and dark on light.
    void writeContactSheet(const juce::File& file) const;

    // The image written under that file name, or a null image.
    juce::Image getImage(const juce::String& fileName) const;
    juce::String getSvg(const juce::String& fileName) const;

    juce::int64 getTotalBytes() const { return totalBytes; }
    int getNumFiles() const { return entries.size(); }

private:
    struct Entry
    {
        juce::String fileName;
        juce::Image image;
        int frames = 1;
        juce::String svgText;
    };

    juce::Image makeTile(const Entry& entry) const;

    juce::File folder;
    juce::Array<Entry> entries;
    juce::int64 totalBytes = 0;
};
