#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A list box that is its own model and shows a tick box and a name on every row: the base of the device selector's
// MIDI input list and the settings panel's channel lists. A click in the tick column (left of x = row height), a
// double-click or Return flips the row; an empty list shows its empty-list text. A derived list says what its rows
// are, whether one is ticked and what flipping it does.
class TickListBox : public juce::ListBox, private juce::ListBoxModel
{
public:
    ~TickListBox() override;

    void paintOverChildren(juce::Graphics& g) override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void returnKeyPressed(int row) override;

    // Switches the row on or off; a row outside the list is ignored.
    void flipEnablement(int row);

protected:
    // The fewest rows a list's best height makes room for, even when it has fewer.
    static constexpr int kMinimumRows = 2;

    explicit TickListBox(const juce::String& noItemsText);

    // Becomes its own model with a one-pixel outline: a derived constructor calls it once its rows can be counted.
    void becomeOwnModel();

private:
    virtual juce::String getRowName(int row) const = 0;
    virtual bool isRowTicked(int row) const = 0;
    // Switches a row of the list on or off.
    virtual void flipRow(int row) = 0;
    // Fills a row's background before its tick box and name are drawn.
    virtual void fillRowBackground(juce::Graphics& g, bool rowIsSelected) = 0;

    const juce::String noItemsMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TickListBox)
};
} // namespace orvane
