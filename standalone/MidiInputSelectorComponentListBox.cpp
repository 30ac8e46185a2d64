/*
 * A tick list of MIDI inputs whose rows are a snapshot from the supplied listing function, taken
 * at construction and on each syncDevices. Tick states are asked of the device manager on every
 * query, and a flip toggles the input there.
 */
#include "standalone/OrvaneAudioDeviceSelectorComponent.h"

namespace orvane
{
namespace
{
constexpr float kSelectedRowAlpha = 0.3f;
} // namespace

using MidiInputList = OrvaneAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox;

MidiInputList::MidiInputSelectorComponentListBox(juce::AudioDeviceManager& manager, const juce::String& noItemsText,
                                                 std::function<juce::Array<juce::MidiDeviceInfo>()> list)
    : TickListBox(noItemsText)
    , deviceManager(manager)
    , listDevices(std::move(list))
{
    syncDevices();
    becomeOwnModel();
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

void MidiInputList::fillRowBackground(juce::Graphics& g, bool rowIsSelected)
{
    // Unselected rows get no fill.
    if (rowIsSelected)
        g.fillAll(findColour(juce::TextEditor::highlightColourId).withMultipliedAlpha(kSelectedRowAlpha));
}

bool MidiInputList::isRowTicked(int row) const
{
    // Inputs are matched by identifier, so two inputs that share a name tick separately.
    return deviceManager.isMidiInputDeviceEnabled(items.getReference(row).identifier);
}

void MidiInputList::flipRow(int row)
{
    const auto identifier = items.getReference(row).identifier;
    deviceManager.setMidiInputDeviceEnabled(identifier, !deviceManager.isMidiInputDeviceEnabled(identifier));
}
} // namespace orvane
