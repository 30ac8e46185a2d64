#pragma once

#include <JuceHeader.h>

// Pictograms: the top-bar buttons, the lock badge and the black SVG icons. Every shape is drawn in a 24 x 24 box
// unless said otherwise.
class IconArt
{
public:
    static juce::Path arrowUp();
    static juce::Path arrowDown();
    static juce::Path floppy();
    static juce::Path bin();
    static juce::Path dice();
    static juce::Path bell();
    static juce::Path dots();
    static juce::Path power();
    static juce::Path padlockShackle(bool open);
    static juce::Path padlockBody();    // even-odd: the keyhole is a hole
    static juce::Path padlockKeyhole(); // one outline; only the padlock pictures carry it
    static juce::Path chevron(bool left);
    static juce::Path download();
    static juce::Path face();
    static juce::Path newspaper();
    static juce::Path chat();
    static juce::Path camera();
    static juce::Path cloud();
    static juce::Path people();
    static juce::Path screen();
    static juce::Path corner512();
    static juce::Path makerMark100();

    // A top-bar button picture: the shape fitted into the image, grey when off, amber when on.
    static juce::Image topBarIcon(int width, int height, const juce::Path& shape, float shapeHeightPx, bool on);
    static juce::Image lockBadge(int size);

private:
    static juce::Path stroked(const juce::Path& source, float width);
};
