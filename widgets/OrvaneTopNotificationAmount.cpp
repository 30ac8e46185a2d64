/*
 * Paints a rounded fill inset by one pixel, then the count as text 12 high, centred on one line
 * within a two-pixel inset.
 */
#include "widgets/OrvaneTopNotificationAmount.h"

namespace orvane
{
namespace
{
constexpr float kTextHeight = 12.0f;
}

void OrvaneTopNotificationAmount::paint(juce::Graphics& g)
{
    if (amount <= 0)
        return;

    g.setColour(badgeColour);
    g.fillRoundedRectangle(getLocalBounds().reduced(1).toFloat(), static_cast<float>(cornerSize));
    g.setFont(juce::Font(kTextHeight));
    g.setColour(textColour);
    g.drawFittedText(juce::String(amount), getLocalBounds().reduced(2), juce::Justification::centred, 1);
}
} // namespace orvane
