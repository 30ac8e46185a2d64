#pragma once

#include "presets/PresetLibrary.h"

#include <JuceHeader.h>

namespace kav41test
{
// Stands in for the user of a preset library: answers every question with a fixed reply and keeps each question and
// message the library showed. Attach it after the library and keep it while the library lives.
struct PresetDialogs
{
    PresetDialogs(orvane::PresetLibrary& library, bool reply);

    juce::StringArray titles, questions, messages;
};
} // namespace kav41test
