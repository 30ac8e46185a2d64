/*
 * Handles a bubble's click and its drawing. A click on a visible bubble starts the fade and posts
 * a change message to listeners. Painting draws either a plain rounded box or, with hasArrow, a
 * single path joining bodyArea to a tail at arrowTip. In both cases the text is centred and fitted
 * on one line.
 */
#include "widgets/OrvaneBubble.h"

namespace orvane
{
namespace
{
constexpr float kCorner = 4.0f;
constexpr float kArrowBaseWidth = 5.0f;
constexpr float kArrowOutline = 1.2f;
} // namespace

void OrvaneBubble::mouseDown(const juce::MouseEvent&)
{
    // Once faded to zero alpha the bubble ignores clicks, so a repeated click sends no second
    // message.
    if (getAlpha() <= 0.0f)
        return;

    animator.fadeOut(this, kFadeOutMs);
    sendChangeMessage();
}

void OrvaneBubble::paint(juce::Graphics& g)
{
    const auto background = findColour(juce::BubbleComponent::backgroundColourId);
    const auto outline = findColour(juce::BubbleComponent::outlineColourId);
    // The true argument lets the text colour come from a parent's colour settings when the bubble
    // has none.
    const auto textColour = findColour(juce::TooltipWindow::textColourId, true);

    if (!hasArrow)
    {
        const auto body = getLocalBounds().toFloat().reduced(0.5f);
        g.setColour(background);
        g.fillRoundedRectangle(body, kCorner);
        g.setColour(outline);
        g.drawRoundedRectangle(body, kCorner, 1.0f);
        g.setFont(font);
        g.setColour(textColour);
        g.drawFittedText(text, getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    juce::Path bubble;
    // Body and tail form one path, so a single fill and a single stroke outline them without a
    // seam.
    bubble.addBubble(bodyArea, getLocalBounds().toFloat(), arrowTip, kCorner, kArrowBaseWidth);
    g.setColour(background);
    g.fillPath(bubble);
    g.setColour(outline);
    g.strokePath(bubble, juce::PathStrokeType(kArrowOutline));
    g.setFont(font);
    g.setColour(textColour);
    g.drawFittedText(text, bodyArea.toNearestInt(), juce::Justification::centred, 1);
}
} // namespace orvane
