/*
 * Polls the device manager's input level twenty times a second while the meter is showing. It
 * stores the new value and repaints only when the level moved by more than the threshold. paint
 * draws the stored level through a cube-root curve.
 */
#include "standalone/OrvaneSimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr int kPollIntervalHz = 20;
constexpr float kRepaintThreshold = 0.005f; // level change below which the bar is not redrawn
} // namespace

OrvaneSimpleDeviceManagerInputLevelMeter::OrvaneSimpleDeviceManagerInputLevelMeter(juce::AudioDeviceManager& m)
    : manager(m)
    , levelGetter(m.getInputLevelGetter())
{
    startTimerHz(kPollIntervalHz);
}

OrvaneSimpleDeviceManagerInputLevelMeter::~OrvaneSimpleDeviceManagerInputLevelMeter() = default;

float OrvaneSimpleDeviceManagerInputLevelMeter::displayedLevel(float inputLevel)
{
    // Computes the cube root as exp(log(x)/3), so 0.001 shows as 0.1 and 0.125 as 0.5; zero or
    // below gives 0 and never reaches log.
    return inputLevel > 0.0f ? std::exp(std::log(inputLevel) / 3.0f) : 0.0f;
}

void OrvaneSimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (isShowing())
    {
        const auto newLevel = (float)levelGetter->getCurrentLevel();
        if (std::abs(level - newLevel) > kRepaintThreshold)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        // Zeroing while hidden makes the first tick after reappearing see a change and repaint.
        level = 0.0f;
    }
}

void OrvaneSimpleDeviceManagerInputLevelMeter::paint(juce::Graphics& g)
{
    getLookAndFeel().drawLevelMeter(g, getWidth(), getHeight(), displayedLevel(level));
}
} // namespace orvane
