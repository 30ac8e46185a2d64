/*
 * Paints the box by passing its current size, corner size and colour fields to paintRoundedPanel.
 */
#include "widgets/OrvaneTopBox.h"

#include "widgets/RoundedPanelPainter.h"

namespace orvane
{
void OrvaneTopBox::paint(juce::Graphics& g)
{
    paintRoundedPanel(g, getWidth(), getHeight(), cornerSize, fillColour, outlineColour, shadowColour);
}
} // namespace orvane
