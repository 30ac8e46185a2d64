/*
 * A toggle switch on top of OrvaneButton: a rounded track with a round thumb at the left when off
 * and the right when on, all drawn in paintButton. Both init methods first size the switch, then
 * pass blank images of that size to the base init, then call applyScaledBounds at the given
 * position. The colour and shadow setters store their value and repaint.
 */
#include "widgets/OrvaneSwitch.h"

namespace orvane
{
OrvaneSwitch::OrvaneSwitch()
{
    setClickingTogglesState(true);
    imageWidth = switchWidth;
    imageHeight = switchHeight;
}

juce::Image OrvaneSwitch::makeBlankImage() const
{
    return juce::Image(juce::Image::ARGB, switchWidth, switchHeight, true);
}

void OrvaneSwitch::setSwitchSize(int width, int height, bool resizeNow)
{
    // Each side is floored at kMinSize.
    switchWidth = juce::jmax(kMinSize, width);
    switchHeight = juce::jmax(kMinSize, height);
    imageWidth = switchWidth;
    imageHeight = switchHeight;

    // Bounds are reapplied when asked, or when the switch has already been laid out. Before that,
    // the init methods place it.
    if (resizeNow || (getWidth() > 0 && getHeight() > 0))
        applyScaledBounds(getX(), getY());

    repaint();
}

void OrvaneSwitch::initWithParameter(juce::AudioProcessorParameter* newParameter, int x, int y, int width, int height)
{
    setSwitchSize(width, height, false);
    const auto blank = makeBlankImage();
    OrvaneButton::initWithParameter(newParameter, blank, blank, x, y);
    // Set again after the base init, so a click toggles the switch whatever the base init left.
    setClickingTogglesState(true);
}

void OrvaneSwitch::initWithImages(int x, int y, juce::Button::Listener* listener, int width, int height)
{
    setSwitchSize(width, height, false);
    const auto blank = makeBlankImage();
    OrvaneButton::initWithImages(blank, blank, x, y, listener);
    setClickingTogglesState(true);
    applyScaledBounds(x, y);
}

void OrvaneSwitch::setColours(juce::Colour thumbOff, juce::Colour thumbOn, juce::Colour track)
{
    thumbOffColour = thumbOff;
    thumbOnColour = thumbOn;
    trackColour = track;
    repaint();
}

void OrvaneSwitch::setThumbOffColour(juce::Colour colour)
{
    thumbOffColour = colour;
    repaint();
}

void OrvaneSwitch::setThumbOnColour(juce::Colour colour)
{
    thumbOnColour = colour;
    repaint();
}

void OrvaneSwitch::setTrackColour(juce::Colour colour)
{
    trackColour = colour;
    repaint();
}

void OrvaneSwitch::setOutlineColour(juce::Colour colour)
{
    outlineColour = colour;
    repaint();
}

void OrvaneSwitch::setDrawShadow(bool shouldDraw)
{
    drawShadow = shouldDraw;
    repaint();
}

void OrvaneSwitch::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    const float alpha = isEnabled() ? 1.0f : 0.5f;

    const auto outer = getLocalBounds().toFloat().reduced(0.5f);
    // The track is 2 px shorter than the bounds, which leaves room below it for the shadow drawn 2
    // px lower.
    const auto track = outer.withHeight(juce::jmax(0.0f, outer.getHeight() - 2.0f));
    const auto inner = track.reduced(1.2f);
    const float outerCorner = track.getHeight() / 2.0f;
    const float innerCorner = inner.getHeight() / 2.0f;

    if (drawShadow)
    {
        g.setColour(trackColour.withMultipliedAlpha(alpha).brighter(0.15f));
        g.fillRoundedRectangle(inner.expanded(1.0f, 0.0f).translated(0.0f, 2.0f), innerCorner);
    }

    g.setColour(outlineColour.withMultipliedAlpha(alpha));
    g.fillRoundedRectangle(track, outerCorner);
    g.setColour(trackColour.withMultipliedAlpha(alpha));
    g.fillRoundedRectangle(inner, innerCorner);

    // For a 40x20 switch, the track is 17 high and the inner area 14.6 high, so the thumb diameter
    // is 12.6.
    const float d = juce::jmax(0.0f, inner.getHeight() - 2.0f);
    const juce::Rectangle<float> thumb(on ? inner.getRight() - 1.0f - d : inner.getX() + 1.0f, inner.getY() + 1.0f, d,
                                       d);
    auto thumbColour = (on ? thumbOnColour : thumbOffColour).withMultipliedAlpha(alpha);

    if (highlighted)
        thumbColour = thumbColour.brighter(0.02f);

    g.setColour(thumbColour);
    g.fillEllipse(thumb);
    g.setColour(outlineColour.withAlpha(0.1f * alpha));
    g.drawEllipse(thumb, 0.8f);
    g.setColour(juce::Colours::white.withAlpha(0.045f * alpha));
    // A faint highlight across the thumb's upper part.
    g.fillEllipse(thumb.getX() + 0.22f * d, thumb.getY() + 0.13f * d, 0.56f * d, 0.14f * d);
}
} // namespace orvane
