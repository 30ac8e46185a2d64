#pragma once

#include "presets/PresetLibrary.h"

#include <JuceHeader.h>

namespace presettest
{
// Runs the message loop until the library has no import running (unpacking, installation and clean-up all done);
// false when it was still running after a generous time.
bool waitForImport(orvane::PresetLibrary& library);

// Starts an import and waits for it: the failure it could not start with, else the outcome it finished with.
juce::Result importAndWait(orvane::PresetLibrary& library, const juce::File& archive, const PresetImportPlan& plan,
                           bool replaceExisting);

// The import chooser's completion, then waits for the import it started (if any).
void importChosenAndWait(orvane::PresetLibrary& library, const juce::File& archive);

// An archive of presets "Pads/Category c/Preset p.vtp" as the export writes them, each holding text.
juce::File writeBankArchive(const juce::File& archive, int presetCount, const juce::String& text = "<S v=\"1\"/>");

// Every name below folder, read with the system's own directory calls so that names made only of dots show too;
// folders end with "/". Links are listed, never followed.
juce::StringArray listEverything(const juce::File& folder);
} // namespace presettest
