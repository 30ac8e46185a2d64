#pragma once

#include "standalone/OrvaneStandalonePluginHolder.h"

#include <JuceHeader.h>

namespace orvane
{
// The standalone application's main window: owns the plug-in holder, shows the processor's editor and offers the
// audio/MIDI settings from a title-bar button.
class OrvaneStandaloneFilterWindow : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    // settings: where the holder keeps the device and plug-in state (may be null; not owned).
    OrvaneStandaloneFilterWindow(const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);
    ~OrvaneStandaloneFilterWindow() override;

    virtual OrvaneStandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    void closeButtonPressed() override;
    void resized() override;

    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }

private:
    void buttonClicked(juce::Button*) override;

    juce::TextButton settingsButton;
    std::unique_ptr<OrvaneStandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneStandaloneFilterWindow)
};
} // namespace orvane
