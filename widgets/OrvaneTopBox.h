#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A rounded panel: a filled body, an outline, and a shadow outline one pixel taller that shows as a line under it.
class OrvaneTopBox : public juce::Component
{
public:
    OrvaneTopBox() = default;

    void paint(juce::Graphics&) override;

    int cornerSize = 3;
    juce::Colour fillColour{0xff1f2020};
    juce::Colour outlineColour{0xff000000};
    juce::Colour shadowColour{0xff1f2122};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneTopBox)
};
} // namespace orvane
