/*
 * Fills the body, then strokes the shadow rectangle and the body outline on top. For example, a 40
 * × 20 component gives body (1, 1, 38, 17) and shadow (1, 1, 38, 18).
 */
#include "widgets/RoundedPanelPainter.h"

namespace orvane
{
void paintRoundedPanel(juce::Graphics& g, int width, int height, int cornerSize, juce::Colour fill,
                       juce::Colour outline, juce::Colour shadow)
{
    const auto corner = static_cast<float>(cornerSize);
    // jmax stops sizes going negative: a 2 × 2 component gives a 0 × 0 body.
    const auto w = static_cast<float>(juce::jmax(0, width - 2));
    const juce::Rectangle<float> body(1.0f, 1.0f, w, static_cast<float>(juce::jmax(0, height - 3)));
    const juce::Rectangle<float> shadowArea(1.0f, 1.0f, w, static_cast<float>(juce::jmax(0, height - 2)));

    g.setColour(fill);
    g.fillRoundedRectangle(body, corner);
    g.setColour(shadow);
    g.drawRoundedRectangle(shadowArea, corner, 1.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(body, corner, 1.0f);
}
} // namespace orvane
