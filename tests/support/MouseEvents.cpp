/*
 * Builds mouse events from the main mouse source whose timestamps never repeat.
 */
#include "support/MouseEvents.h"

namespace kav41test
{
juce::MouseEvent makeMouseEvent(juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                                int numberOfClicks, juce::Point<float> downPosition)
{
    static juce::int64 lastMs = 0;
    // The static counter takes the larger of the clock and the previous time plus one. Two events
    // within the same millisecond T get T and T+1.
    lastMs = std::max(lastMs + 1, juce::Time::currentTimeMillis());
    const juce::Time now(lastMs);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, downPosition.x < 0.0f ? position : downPosition, now, numberOfClicks, false);
}
} // namespace kav41test
