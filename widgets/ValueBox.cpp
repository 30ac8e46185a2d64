/*
 * A selector box that shows the chosen entry's text in a centred label and ignores clicks on it,
 * so presses reach the SelectorBox underneath. It shows "x" when there are no values, and it
 * positions the value and lock menus at the mouse.
 */
#include "widgets/ValueBox.h"

namespace orvane
{
ValueBox::ValueBox()
    : SelectorBox(0.001, true)
{
    addAndMakeVisible(textLabel);
    textLabel.setInterceptsMouseClicks(false, false);
    textLabel.setJustificationType(juce::Justification::centred);
    textLabel.setFont(juce::Font(kTextHeight));
}

void ValueBox::showSelection()
{
    // A position outside texts, such as -1, clears the label instead of indexing past the array.
    textLabel.setText(juce::isPositiveAndBelow(selectedPosition, texts.size()) ? texts[selectedPosition]
                                                                               : juce::String(),
                      juce::dontSendNotification);
}

bool ValueBox::showNoValues()
{
    textLabel.setText("x", juce::dontSendNotification);
    return true;
}

void ValueBox::addValueMenuSeparators(juce::PopupMenu& menu, int position, size_t& nextSeparator)
{
    // The index only moves forward on a match, so separators must be in ascending order. A
    // repeated position, such as {2, 2}, adds two separators.
    while (nextSeparator < separators.size() && separators[nextSeparator] == position)
    {
        menu.addSeparator();
        ++nextSeparator;
    }
}

juce::PopupMenu::Options ValueBox::valueMenuOptions()
{
    // The first value menu stores this box as the target. The lock menu uses the box as a fallback
    // without storing it.
    if (menuTarget == nullptr)
        menuTarget = this;

    return juce::PopupMenu::Options()
        .withTargetComponent(menuTarget)
        .withMousePosition()
        .withMinimumWidth(getWidth())
        .withMaximumNumColumns(1)
        .withStandardItemHeight(kMenuItemHeight);
}

juce::PopupMenu::Options ValueBox::lockMenuOptions()
{
    return juce::PopupMenu::Options()
        .withTargetComponent(menuTarget != nullptr ? menuTarget : this)
        .withMousePosition();
}
} // namespace orvane
