#pragma once

#include "standalone/AudioDeviceSetupDetails.h"
#include "standalone/TickListBox.h"

#include <JuceHeader.h>

namespace orvane
{
class AudioDeviceSettingsPanel;

// The body of the standalone audio and MIDI settings window: the device type, the settings panel of the current type,
// the MIDI inputs with a tick each and, when asked for, one default MIDI output. Everything goes through the device
// manager it is handed (never owned); every change the manager broadcasts rebuilds the controls.
class OrvaneAudioDeviceSelectorComponent : public juce::Component, private juce::ChangeListener
{
public:
    // Where the MIDI devices come from: the system's lists and the manager's default output unless a test supplies
    // its own (an unset function means the system's or the manager's).
    struct MidiDevices
    {
        std::function<juce::Array<juce::MidiDeviceInfo>()> listInputs;
        std::function<juce::Array<juce::MidiDeviceInfo>()> listOutputs;
        std::function<juce::String()> getDefaultOutput;
        std::function<void(const juce::String&)> setDefaultOutput;
    };

    class MidiInputSelectorComponentListBox;

    OrvaneAudioDeviceSelectorComponent(juce::AudioDeviceManager& manager, int minInputChannels, int maxInputChannels,
                                       int minOutputChannels, int maxOutputChannels, bool showMidiInputOptions,
                                       bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                                       bool hideAdvancedOptionsWithButton, MidiDevices midiDevices = {});
    ~OrvaneAudioDeviceSelectorComponent() override;

    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

    int getItemHeight() const noexcept { return itemHeight; }
    void setItemHeight(int newItemHeight);

    MidiInputSelectorComponentListBox* getMidiInputSelectorListBox() const noexcept { return midiInputsList.get(); }

    juce::ComboBox* getDeviceTypeComboBox() const noexcept { return deviceTypeDropDown.get(); }
    juce::ComboBox* getMidiOutputComboBox() const noexcept { return midiOutputSelector.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void updateAllControls();
    void updateDeviceType();
    void updateMidiOutput();
    void refillMidiOutputs();

    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    const bool hideAdvancedOptionsWithButton;
    juce::Array<juce::MidiDeviceInfo> currentMidiOutputs;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::ComboBox> midiOutputSelector;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputLabel;
    MidiDevices midiDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneAudioDeviceSelectorComponent)
};

// A tick list of the MIDI inputs; a tick enables or disables that input in the device manager.
class OrvaneAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox : public TickListBox
{
public:
    MidiInputSelectorComponentListBox(juce::AudioDeviceManager& manager, const juce::String& noItemsText,
                                      std::function<juce::Array<juce::MidiDeviceInfo>()> listDevices);
    ~MidiInputSelectorComponentListBox() override;

    int getNumRows() override;

    // Reads the available inputs again; the owner then updates the content and repaints.
    void syncDevices();

    // Never below two rows, never above the rows it has, otherwise the preferred height.
    int getBestHeight(int preferredHeight);

private:
    juce::String getRowName(int row) const override { return items.getReference(row).name; }
    bool isRowTicked(int row) const override;
    void flipRow(int row) override;
    void fillRowBackground(juce::Graphics& g, bool rowIsSelected) override;

    juce::AudioDeviceManager& deviceManager;
    juce::Array<juce::MidiDeviceInfo> items;
    std::function<juce::Array<juce::MidiDeviceInfo>()> listDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInputSelectorComponentListBox)
};
} // namespace orvane
