/*
 * A label that reports presses through optional handlers and shows a pointing-hand cursor whenever
 * one of them is set.
 */
#include "widgets/OrvaneLabel.h"

OrvaneLabel::OrvaneLabel(const juce::String& name, const juce::String& text)
    : juce::Label(name, text)
{
}

void OrvaneLabel::mouseEnter(const juce::MouseEvent&)
{
    if (onMouseDown || onClick)
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void OrvaneLabel::mouseDown(const juce::MouseEvent& e)
{
    // When both handlers are set, the event handler runs first, then onClick.
    if (onMouseDown)
        onMouseDown(e);

    if (onClick)
        onClick();
}
