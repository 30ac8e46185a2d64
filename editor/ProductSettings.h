#pragma once

#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

// Writes one key of the product-wide settings file: the file is read again, the one key set and the file saved, so
// keys that other instances wrote meanwhile are kept.
namespace ProductSettings
{
void saveDouble(orvane::GlobalSettings& settings, const juce::String& key, double value);
void saveInt(orvane::GlobalSettings& settings, const juce::String& key, int value);
} // namespace ProductSettings
