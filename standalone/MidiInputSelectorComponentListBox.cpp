#include "standalone/DeviceListRows.h"
#include "standalone/OrvaneAudioDeviceSelectorComponent.h"

namespace orvane
{
namespace
{
constexpr float kSelectedRowAlpha = 0.3f;
constexpr int kMinimumRows = 2;
} // namespace

using MidiInputList = OrvaneAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox;

MidiInputList::MidiInputSelectorComponentListBox(juce::AudioDeviceManager& manager, const juce::String& noItemsText,
                                                 std::function<juce::Array<juce::MidiDeviceInfo>()> list)
    : juce::ListBox({}, nullptr)
    , deviceManager(manager)
    , noItemsMessage(noItemsText)
    , listDevices(std::move(list))
{
    syncDevices();
    setModel(this);
    setOutlineThickness(1);
}

MidiInputList::~MidiInputSelectorComponentListBox() = default;

void MidiInputList::syncDevices()
{
    items = listDevices();
}

int MidiInputList::getNumRows()
{
    return items.size();
}

int MidiInputList::getBestHeight(int preferredHeight)
{
    const int outline = 2 * getOutlineThickness();
    return juce::jmax(kMinimumRows * getRowHeight() + outline,
                      juce::jmin(items.size() * getRowHeight() + outline, preferredHeight));
}

void MidiInputList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (!juce::isPositiveAndBelow(row, items.size()))
        return;

    if (rowIsSelected)
        g.fillAll(findColour(juce::TextEditor::highlightColourId).withMultipliedAlpha(kSelectedRowAlpha));

    const auto& item = items.getReference(row);
    DeviceListRows::paintTickRow(g, *this, item.name, width, height,
                                 deviceManager.isMidiInputDeviceEnabled(item.identifier));
}

void MidiInputList::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    selectRow(row);
    if (DeviceListRows::isInTickColumn(*this, e.x))
        flipEnablement(row);
}

void MidiInputList::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    flipEnablement(row);
}

void MidiInputList::returnKeyPressed(int row)
{
    flipEnablement(row);
}

// Over the children: an opaque list's viewport covers whatever the list itself paints.
void MidiInputList::paintOverChildren(juce::Graphics& g)
{
    juce::ListBox::paintOverChildren(g);
    if (items.isEmpty())
        DeviceListRows::paintEmptyListText(g, *this, noItemsMessage);
}

void MidiInputList::flipEnablement(int row)
{
    if (!juce::isPositiveAndBelow(row, items.size()))
        return;

    const auto identifier = items.getReference(row).identifier;
    deviceManager.setMidiInputDeviceEnabled(identifier, !deviceManager.isMidiInputDeviceEnabled(identifier));
}
} // namespace orvane
