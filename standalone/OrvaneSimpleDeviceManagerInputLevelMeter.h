#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A bar showing the device manager's input level. Holding the manager's level getter keeps the manager measuring the
// input while the meter exists.
class OrvaneSimpleDeviceManagerInputLevelMeter : public juce::Component, private juce::Timer
{
public:
    explicit OrvaneSimpleDeviceManagerInputLevelMeter(juce::AudioDeviceManager& manager);
    ~OrvaneSimpleDeviceManagerInputLevelMeter() override;

    void paint(juce::Graphics& g) override;

    // The level the bar shows for an input level: its cube root, which spreads quiet signals over more of the bar.
    static float displayedLevel(float level);

    // The level the meter last stored (0 while hidden).
    float getStoredLevel() const { return level; }

    // One timer tick, reachable by tests without waiting for the timer.
    void pollLevel() { timerCallback(); }

private:
    void timerCallback() override;

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneSimpleDeviceManagerInputLevelMeter)
};
} // namespace orvane
