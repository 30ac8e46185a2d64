#pragma once

#include "widgets/SelectorBox.h"

namespace orvane
{
// A selector that shows the chosen value's text; its value menu can carry separators.
class ValueBox : public SelectorBox
{
public:
    static constexpr float kTextHeight = 16.0f;

    ValueBox();

    void resized() override { resizeChild(textLabel); }

    juce::Component* menuTarget = nullptr; // the box itself once first pressed, when not set
    std::vector<int> separators;           // positions before which the value menu has a separator
    juce::Label textLabel;

protected:
    void showSelection() override;
    bool showNoValues() override;
    void addValueMenuSeparators(juce::PopupMenu&, int position, size_t& nextSeparator) override;
    juce::PopupMenu::Options valueMenuOptions() override;
    juce::PopupMenu::Options lockMenuOptions() override;
    bool limitsWheelIndexEarly() const override { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueBox)
};
} // namespace orvane
