/*
 * Strokes the chosen waveform as a path across the component, coloured by the selected flag, and
 * passes every mouse press to onClick.
 */
#include "editor/WaveformIcon.h"

void WaveformIcon::paint(juce::Graphics& g)
{
    // Coordinates run from 1 to the size less one, so a stroke stays inside the bounds; a 20 by 10
    // icon gives w = 19 and h = 9, and the triangle then goes (1, 9), (9.5, 1), (19, 9).
    const float w = static_cast<float>(getWidth() - 1);
    const float h = static_cast<float>(getHeight() - 1);
    juce::Path path;

    switch (shape)
    {
        case 0: // random steps
            path.startNewSubPath(1.0f, h);
            path.lineTo(w / 4.0f, h);
            path.lineTo(w / 4.0f, 0.3f * h);
            path.lineTo(w / 2.0f, 0.3f * h);
            path.lineTo(w / 2.0f, 0.7f * h);
            path.lineTo(3.0f * w / 4.0f, 0.7f * h);
            path.lineTo(3.0f * w / 4.0f, 1.0f);
            path.lineTo(w, 1.0f);
            path.lineTo(w, h);
            break;
        case 1: // square
            path.startNewSubPath(1.0f, h / 2.0f);
            path.lineTo(1.0f, h);
            path.lineTo(w / 2.0f, h);
            path.lineTo(w / 2.0f, 1.0f);
            path.lineTo(w, 1.0f);
            path.lineTo(w, h / 2.0f);
            break;
        case 2: // triangle
            path.startNewSubPath(1.0f, h);
            path.lineTo(w / 2.0f, 1.0f);
            path.lineTo(w, h);
            break;
        default:
            // Returning before any colour or stroke leaves any other shape blank.
            return;
    }

    g.setColour(juce::Colour(selected ? kSelectedColour : kIdleColour));
    g.strokePath(path, juce::PathStrokeType(kStrokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void WaveformIcon::mouseDown(const juce::MouseEvent&)
{
    // With no callback set, a click does nothing.
    if (onClick)
        onClick();
}
