#pragma once

#include <JuceHeader.h>

// A preset's state is a few kilobytes: larger files are not presets, and nothing reads more of one than this.
constexpr juce::int64 kMaxPresetFileBytes = 16 * 1024 * 1024;
