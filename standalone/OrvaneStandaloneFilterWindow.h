#pragma once

#include "standalone/OrvaneStandalonePluginHolder.h"

#include <JuceHeader.h>

namespace orvane
{
// The standalone application's main window: owns the plug-in holder and shows the processor's editor. The audio/MIDI
// settings open from the editor's options menu.
class OrvaneStandaloneFilterWindow : public juce::DocumentWindow
{
public:
    // settings: where the holder keeps the device and plug-in state (may be null; not owned).
    OrvaneStandaloneFilterWindow(const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);
    ~OrvaneStandaloneFilterWindow() override;

    virtual OrvaneStandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    void closeButtonPressed() override;

private:
    std::unique_ptr<OrvaneStandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneStandaloneFilterWindow)
};
} // namespace orvane
