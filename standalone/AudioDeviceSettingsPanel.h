#pragma once

#include "standalone/AudioDeviceSetupDetails.h"
#include "standalone/OrvaneSimpleDeviceManagerInputLevelMeter.h"
#include "standalone/TickListBox.h"

#include <JuceHeader.h>

namespace orvane
{
// The settings of one audio device type inside the device selector: output and input devices with a test button and
// an input meter, the active channels, sample rate, buffer size, and the device's control-panel and reset buttons.
// Every change goes straight to the device manager; the panel rebuilds itself from what the manager then reports.
class AudioDeviceSettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    class ChannelSelectorListBox;

    // The buffer sizes the panel offers, in samples, when the device offers them.
    static constexpr int kBufferSizes[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

    // "256 samples (5.3 ms)": a buffer size and its latency at the rate (a rate of 0 counts as 48000 Hz).
    static juce::String bufferSizeText(int samples, double sampleRateHz);

    AudioDeviceSettingsPanel(juce::AudioIODeviceType& type, AudioDeviceSetupDetails& setup,
                             bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void updateAllControls();

    juce::ComboBox* getOutputDeviceBox() const noexcept { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceBox() const noexcept { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateBox() const noexcept { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeBox() const noexcept { return bufferSizeDropDown.get(); }
    juce::TextButton* getTestButton() const noexcept { return testButton.get(); }
    juce::TextButton* getControlPanelButton() const noexcept { return showUIButton.get(); }
    juce::TextButton* getResetButton() const noexcept { return resetDeviceButton.get(); }
    juce::TextButton* getShowAdvancedButton() const noexcept { return showAdvancedSettingsButton.get(); }
    OrvaneSimpleDeviceManagerInputLevelMeter* getInputLevelMeter() const noexcept { return inputLevelMeter.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return inputChanList.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return outputChanList.get(); }

private:
    enum class Direction
    {
        input,
        output
    };

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox(juce::AudioIODevice& device);
    void updateBufferSizeComboBox(juce::AudioIODevice& device);
    void updateChannelList(Direction direction, juce::AudioIODevice& device);
    void updateConfig(bool outputDeviceChanged, bool inputDeviceChanged, bool sampleRateChanged,
                      bool bufferSizeChanged);
    void addNamesToDeviceBox(juce::ComboBox& box, bool isInputs);
    void showCorrectDeviceName(juce::ComboBox* box, bool isInput);
    void showDeviceUIPanel();
    void resetDevice();
    void toggleAdvancedSettings();
    juce::Label& makeLabel(std::unique_ptr<juce::Label>& label, const juce::String& text, juce::Component& owner);

    juce::AudioIODeviceType& type;
    AudioDeviceSetupDetails setup;
    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel, inputChanLabel,
        outputChanLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<OrvaneSimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton, showAdvancedSettingsButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioDeviceSettingsPanel)
};

// A tick list of the open device's input or output channels, single or in stereo pairs; a tick switches channels on
// or off within the setup's minimum and maximum counts.
class AudioDeviceSettingsPanel::ChannelSelectorListBox : public TickListBox
{
public:
    enum BoxType
    {
        audioInputType = 0,
        audioOutputType = 1
    };

    ChannelSelectorListBox(const AudioDeviceSetupDetails& setup, BoxType boxType, const juce::String& noItemsText);
    ~ChannelSelectorListBox() override;

    int getNumRows() override;

    // Reads the open device's channel names again (as pairs with stereo pairs on) and repaints.
    void refresh();

    // Two to maxHeight / row height rows, plus the outline.
    int getBestHeight(int maxHeight);

    const juce::StringArray& getItems() const noexcept { return items; }

    // "Out 1" and "Out 2" give "Out 1 + 2": the second name loses the first's prefix up to its last whitespace.
    static juce::String getNameForChannelPair(const juce::String& name1, const juce::String& name2);

    // Switches channel bit on or off, keeping between min and max bits set: unticking is refused at the minimum, and
    // ticking at the maximum first drops the lowest set bit when the new one is above it, else the highest.
    static void flipBit(juce::BigInteger& chans, int bit, int minNumber, int maxNumber);

private:
    juce::String getRowName(int row) const override { return items[row]; }
    bool isRowTicked(int row) const override;
    void flipRow(int row) override;
    // No selection colour: every row on the list's background.
    void fillRowBackground(juce::Graphics& g, bool) override { g.fillAll(findColour(backgroundColourId)); }

    AudioDeviceSetupDetails setup;
    const BoxType type;
    juce::StringArray items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChannelSelectorListBox)
};
} // namespace orvane
