#pragma once

#include <JuceHeader.h>

namespace orvane
{
// The options menu's standalone-only head: the "Audio/MIDI Settings" item, the MIDI channel submenu ("All", a
// separator, "1" to "16", ticked at midiChannel, -1 meaning all) and a separator. Adds nothing unless the program runs
// as a standalone application. onMidiChannelChosen receives -1 or 1..16; the caller stores and saves it.
void addStandaloneOptionsItems(juce::PopupMenu& menu, int midiChannel, std::function<void(int)> onMidiChannelChosen);

// The MIDI channel submenu on its own (the same items as above), for callers that lay the menu out themselves.
juce::PopupMenu makeMidiChannelMenu(int midiChannel, std::function<void(int)> onMidiChannelChosen);

// What the "Audio/MIDI Settings" item does: opens the settings window of the running standalone application; does
// nothing when there is none (inside a plug-in host, or no main window on the desktop).
void showStandaloneAudioSettings();
} // namespace orvane
