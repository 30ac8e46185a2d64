/*
 * Paints by handing the component's size, corner size and colours to paintRoundedPanel.
 */
#include "widgets/RoundedBox.h"

#include "widgets/RoundedPanelPainter.h"

namespace orvane
{
void RoundedBox::paint(juce::Graphics& g)
{
    paintRoundedPanel(g, getWidth(), getHeight(), cornerSize, fillColour, outlineColour, shadowColour);
}
} // namespace orvane
