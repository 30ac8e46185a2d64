/*
 * Draws three connector shapes at fixed pixel offsets from each component's own width and height,
 * so a resize stretches only the spans while corners, dots and stroke width keep their size.
 * ModLink strokes and then fills one closed outline. The two links stroke a path in the shared
 * link colour and put a 4 px square at its start.
 */
#include "editor/LinkDrawings.h"

namespace
{
constexpr float kLinkStroke = 1.25f;
const juce::Colour kLinkColour = juce::Colour(0xff727a81).brighter(0.16f);
const juce::Colour kPanelColour(0xff292b29);
} // namespace

void ModLink::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Halved as an int: a width of 101 gives c = 50, the x where the frame's upper part begins.
    const float c = static_cast<float>(getWidth() / 2);
    const float r = w - 1.5f;

    juce::Path outline;
    // An inverted L with 6 px quadratic corners: from the step at (c, 113) up and across the top
    // of the right half, down the right edge, along the bottom, and up the left edge only to y
    // 119.
    outline.startNewSubPath(c, 113.0f);
    outline.lineTo(c, 7.0f);
    outline.quadraticTo(c, 1.0f, c + 6.0f, 1.0f);
    outline.lineTo(r - 6.0f, 1.0f);
    outline.quadraticTo(r, 1.0f, r, 7.0f);
    outline.lineTo(r, h - 7.0f);
    outline.quadraticTo(r, h - 1.0f, r - 6.0f, h - 1.0f);
    outline.lineTo(8.0f, h - 1.0f);
    outline.quadraticTo(2.0f, h - 1.0f, 2.0f, h - 7.0f);
    outline.lineTo(2.0f, 125.0f);
    outline.quadraticTo(2.0f, 119.0f, 8.0f, 119.0f);
    outline.lineTo(c - 6.0f, 119.0f);
    outline.quadraticTo(c, 119.0f, c, 113.0f);
    outline.closeSubPath();

    g.setColour(kPanelColour.brighter(0.4f).withAlpha(0.6f));
    g.strokePath(outline, juce::PathStrokeType(kLinkStroke));
    // The opaque fill covers the inner half of the stroke, so only its outer half shows as a light
    // rim.
    g.setColour(kPanelColour.darker(0.4f));
    g.fillPath(outline);
}

void StraightLink::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());

    g.setColour(kLinkColour);
    g.drawLine(w - 2.0f, 4.0f, 4.0f, 4.0f, kLinkStroke);
    // The square is centred on (4, 4), where the line ends.
    g.fillRect(2.0f, 2.0f, 4.0f, 4.0f);
}

void Link2::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());

    juce::Path elbow;
    elbow.startNewSubPath(4.0f, h - 3.0f);
    elbow.lineTo(w - 2.0f, h - 3.0f);
    elbow.lineTo(w - 2.0f, 2.0f);

    g.setColour(kLinkColour);
    g.strokePath(elbow, juce::PathStrokeType(kLinkStroke));
    // The square is centred on (4, h - 3), where the elbow starts.
    g.fillRect(2.0f, h - 5.0f, 4.0f, 4.0f);
}
