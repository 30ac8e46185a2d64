#pragma once

#include <JuceHeader.h>

namespace kav41test
{
// A synthetic mouse event at position (in the component's coordinates), as the component's own handlers receive it:
// from the main mouse source, with the press at downPosition (the position itself when left at -1). Event times
// increase strictly from one event to the next: JUCE ignores a wheel event that repeats the previous one's time.
juce::MouseEvent makeMouseEvent(juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                int numberOfClicks = 1, juce::Point<float> downPosition = {-1.0f, -1.0f});
} // namespace kav41test
