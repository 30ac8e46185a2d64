/*
 * Builds the standalone options: a settings item that opens the running holder's dialog, and a
 * MIDI channel submenu whose items report -1 or 1..16 through the given callback.
 */
#include "standalone/StandaloneOptionsItems.h"

#include "standalone/OrvaneStandalonePluginHolder.h"

namespace orvane
{
namespace
{
constexpr int kAllMidiChannels = -1;
constexpr int kFirstMidiChannel = 1;
constexpr int kLastMidiChannel = 16;
} // namespace

juce::PopupMenu makeMidiChannelMenu(int midiChannel, std::function<void(int)> onMidiChannelChosen)
{
    juce::PopupMenu channels;
    // Each item's lambda holds its own copy of the callback, so it still works after this function
    // returns; the item matching midiChannel is ticked.
    channels.addItem("All", true, midiChannel == kAllMidiChannels,
                     [onMidiChannelChosen] { onMidiChannelChosen(kAllMidiChannels); });
    channels.addSeparator();
    for (int channel = kFirstMidiChannel; channel <= kLastMidiChannel; ++channel)
        channels.addItem(juce::String(channel), true, midiChannel == channel,
                         [onMidiChannelChosen, channel] { onMidiChannelChosen(channel); });
    return channels;
}

void addStandaloneOptionsItems(juce::PopupMenu& menu, int midiChannel, std::function<void(int)> onMidiChannelChosen)
{
    // Inside a plug-in host the menu is left exactly as it was.
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        return;

    menu.addItem("Audio/MIDI Settings", [] { showStandaloneAudioSettings(); });
    // The callback is moved into the submenu builder, which copies it into each item.
    menu.addSubMenu("MIDI Channel", makeMidiChannelMenu(midiChannel, std::move(onMidiChannelChosen)));
    menu.addSeparator();
}

void showStandaloneAudioSettings()
{
    if (auto* holder = OrvaneStandalonePluginHolder::getInstance())
        holder->showAudioSettingsDialog();
}
} // namespace orvane
