#pragma once

#include <JuceHeader.h>

namespace orvane
{
// What the device selector hands down to its settings panel and the panel to each channel list.
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0;
    int maxNumInputChannels = 0;
    int minNumOutputChannels = 0;
    int maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};
} // namespace orvane
