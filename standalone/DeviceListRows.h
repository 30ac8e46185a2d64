#pragma once

#include <JuceHeader.h>

namespace orvane::DeviceListRows
{
// Row drawing shared by the MIDI input list and the channel lists: a tick box ending at x = row height, then the name.
void paintTickRow(juce::Graphics& g, juce::ListBox& list, const juce::String& name, int width, int height, bool ticked);

// The row name in the list's text colour (dimmed when not ticked), 0.6 of the row height, centred-left, one line.
void drawTextLayout(juce::Graphics& g, juce::Component& list, const juce::String& text, juce::Rectangle<int> bounds,
                    bool ticked);

// The empty-list text in grey across the upper half of an empty list.
void paintEmptyListText(juce::Graphics& g, juce::ListBox& list, const juce::String& text);

// Whether a click at x lands on the tick column.
inline bool isInTickColumn(const juce::ListBox& list, int x)
{
    return x < list.getRowHeight();
}
} // namespace orvane::DeviceListRows
