#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A small rounded badge with a count (unread notifications); nothing is drawn while the count is 0 or less.
class OrvaneTopNotificationAmount : public juce::Component
{
public:
    OrvaneTopNotificationAmount() = default;

    void paint(juce::Graphics&) override;

    int cornerSize = 1;
    int amount = 0;
    juce::Colour badgeColour{0xffe74f47};
    juce::Colour textColour{0xfff2f2f2};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneTopNotificationAmount)
};
} // namespace orvane
