/*
 * Draws the rows of the tick lists and the placeholder of an empty list, sizing the tick box and
 * the text as fractions of the row height.
 */
#include "standalone/DeviceListRows.h"

namespace orvane::DeviceListRows
{
namespace
{
constexpr float kTickBoxSizeOfRow = 0.75f;
constexpr float kNameFontSizeOfRow = 0.6f;
constexpr float kEmptyTextFontSizeOfRow = 0.5f;
// Unticked names keep 60 percent of the text colour's alpha.
constexpr float kUntickedTextAlpha = 0.6f;
constexpr int kNameGap = 5;
} // namespace

void paintTickRow(juce::Graphics& g, juce::ListBox& list, const juce::String& name, int width, int height, bool ticked)
{
    const int x = list.getRowHeight();
    const float tickSize = kTickBoxSizeOfRow * (float)height;
    // The box's right edge sits at x and the box is centred vertically: with a row height of 20 it
    // is 15 pixels wide, drawn at (5, 2.5).
    list.getLookAndFeel().drawTickBox(g, list, (float)x - tickSize, ((float)height - tickSize) * 0.5f, tickSize,
                                      tickSize, ticked, true, true, false);
    // The name starts 5 pixels past the tick column and takes the rest of the width.
    drawTextLayout(g, list, name, {x + kNameGap, 0, width - x - kNameGap, height}, ticked);
}

void drawTextLayout(juce::Graphics& g, juce::Component& list, const juce::String& text, juce::Rectangle<int> bounds,
                    bool ticked)
{
    const auto colour =
        list.findColour(juce::ListBox::textColourId, true).withMultipliedAlpha(ticked ? 1.0f : kUntickedTextAlpha);

    juce::AttributedString attributed;
    attributed.append(text, juce::Font(kNameFontSizeOfRow * (float)bounds.getHeight()), colour);
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.setWordWrap(juce::AttributedString::none);

    juce::TextLayout layout;
    layout.createLayout(attributed, (float)bounds.getWidth(), (float)bounds.getHeight());
    layout.draw(g, bounds.toFloat());
}

void paintEmptyListText(juce::Graphics& g, juce::ListBox& list, const juce::String& text)
{
    g.setColour(juce::Colours::grey);
    g.setFont(kEmptyTextFontSizeOfRow * (float)list.getRowHeight());
    // The final true shortens text too wide for the list with an ellipsis.
    g.drawText(text, 0, 0, list.getWidth(), list.getHeight() / 2, juce::Justification::centred, true);
}
} // namespace orvane::DeviceListRows
