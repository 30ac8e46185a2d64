/*
 * Paints the preset windows' own controls: a text field whose fill, outline and placeholder are
 * drawn here over transparent framework colours, a five-dot rating row with the hit test that
 * turns a press back into a rating, and a cross-shaped close button.
 */
#include "presets/PresetBrowserMetadataEditor.h"

namespace orvane
{
namespace
{
constexpr float kCornerSize = 5.0f;
constexpr int kPlaceholderInset = 5;
constexpr float kCrossInset = 5.0f;
constexpr float kCrossThickness = 1.6f;
} // namespace

PresetBrowserMetadataEditor::PresetBrowserMetadataEditor()
{
    // Clearing the framework's fill and outlines leaves paint and paintOverChildren as the only
    // code drawing them, so the rounded corners show.
    for (const auto id : {backgroundColourId, outlineColourId, focusedOutlineColourId})
        setColour(id, juce::Colours::transparentBlack);
}

void PresetBrowserMetadataEditor::paint(juce::Graphics& g)
{
    g.setColour(backgroundColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kCornerSize);
    juce::TextEditor::paint(g);

    if (getText().isEmpty() && placeholder.isNotEmpty() && !(hidePlaceholderWhenFocused && hasKeyboardFocus(true)))
    {
        g.setColour(placeholderColour);
        g.setFont(getFont());
        g.drawText(placeholder, getLocalBounds().reduced(kPlaceholderInset, 0), juce::Justification::centredLeft, true);
    }
}

void PresetBrowserMetadataEditor::paintOverChildren(juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren(g);
    g.setColour(hasKeyboardFocus(true) ? focusedOutlineColour : outlineColour);
    // Drawn after the children so the text area cannot cover it; the half-pixel inset keeps the
    // 1-pixel line inside the bounds.
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), kCornerSize, 1.0f);
}

void paintRatingDots(juce::Graphics& g, juce::Point<float> firstDot, int rating, juce::Colour filled,
                     juce::Colour empty, float emptyInset)
{
    for (int i = 0; i < 5; ++i)
    {
        const juce::Rectangle<float> dot(firstDot.x + float(i * kRatingDotSpacing), firstDot.y, kRatingDotSize,
                                         kRatingDotSize);
        // A rating below 0 fills no dot, and one above 5 fills all five.
        if (i < rating)
        {
            g.setColour(filled);
            g.fillEllipse(dot);
        }
        else
        {
            g.setColour(empty.withAlpha(0.45f));
            g.drawEllipse(dot.reduced(emptyInset), 1.0f);
        }
    }
}

int ratingOfDotsAt(float x, float firstDotX)
{
    if (x < firstDotX)
        return 0;

    for (int rating = 1; rating < 5; ++rating)
        if (x < firstDotX + 7.5f + float(kRatingDotSpacing * (rating - 1)))
            return rating;
    return 5;
}

void PresetBrowserCloseButton::paintButton(juce::Graphics& g, bool highlighted, bool pressed)
{
    const auto r = getLocalBounds().toFloat();
    if (highlighted || pressed)
    {
        g.setColour(highlightColour.withAlpha(pressed ? 0.95f : 0.75f));
        g.fillRoundedRectangle(r, kCornerSize);
    }
    const auto cross = r.reduced(kCrossInset);
    g.setColour(pressed ? pressedIconColour : iconColour);
    g.drawLine({cross.getTopLeft(), cross.getBottomRight()}, kCrossThickness);
    g.drawLine({cross.getTopRight(), cross.getBottomLeft()}, kCrossThickness);
}
} // namespace orvane
