#pragma once

#include <JuceHeader.h>

namespace orvane
{
// The rounded-panel drawing that RoundedBox and OrvaneTopBox share: the body (1, 1, w - 2, h - 3), the shadow outline
// one pixel taller, then the outline.
void paintRoundedPanel(juce::Graphics& g, int width, int height, int cornerSize, juce::Colour fill,
                       juce::Colour outline, juce::Colour shadow);
} // namespace orvane
