#pragma once

#include "standalone/OrvaneAudioDeviceSelectorComponent.h"

#include <JuceHeader.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace orvane
{
// Runs the processor as a standalone application: JUCE's holder creates the processor, opens the audio and MIDI
// devices, feeds them through the processor, mutes the input while asked to and keeps the device and plug-in state in
// the application's properties. This class replaces its audio/MIDI settings window with the product's own.
class OrvaneStandalonePluginHolder : public juce::StandalonePluginHolder
{
public:
    class SettingsComponent;

    using juce::StandalonePluginHolder::StandalonePluginHolder;

    // The holder of the running standalone application (the first OrvaneStandaloneFilterWindow on the desktop), or
    // null inside a plug-in host or when no such window exists.
    static OrvaneStandalonePluginHolder* getInstance();

    // Opens the "Audio/MIDI Settings" window on this holder's device manager; the call returns at once, the window
    // is modal and deletes itself when closed.
    void showAudioSettingsDialog();

    // The channel maxima the settings window offers: the first channel configuration, overridden by the processor's
    // main buses when it has them.
    std::pair<int, int> getSettingsChannelMaxima() const;
};

// The content of the settings window: the device selector and, when the processor could feed its output back into its
// input, a "Mute audio input" toggle above it.
class OrvaneStandalonePluginHolder::SettingsComponent : public juce::Component
{
public:
    SettingsComponent(OrvaneStandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                      int maxInputChannels, int maxOutputChannels);
    ~SettingsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

    void setToRecommendedSize();

    OrvaneAudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }
    juce::ToggleButton& getMuteToggle() noexcept { return shouldMuteButton; }
    juce::Label& getMuteLabel() noexcept { return shouldMuteLabel; }

private:
    OrvaneStandalonePluginHolder& owner;
    OrvaneAudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel;
    juce::ToggleButton shouldMuteButton;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsComponent)
};
} // namespace orvane
