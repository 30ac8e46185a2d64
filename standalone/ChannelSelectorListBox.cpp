/*
 * Shows the open device's input or output channels as tick rows and turns ticks into device
 * setups. Names are read on each refresh, singly or merged into stereo pairs, while tick states
 * come from the manager's current setup on every query. A flip edits a copy of that setup through
 * flipBit and hands it back to the manager.
 */
#include "standalone/AudioDeviceSettingsPanel.h"

namespace orvane
{
namespace
{
// Pair flips scan and rewrite channel bits 0 to 255 only.
constexpr int kMaxChannelBits = 256;
} // namespace

using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

ChannelList::ChannelSelectorListBox(const AudioDeviceSetupDetails& setupDetails, BoxType boxType,
                                    const juce::String& noItemsText)
    : TickListBox(noItemsText)
    , setup(setupDetails)
    , type(boxType)
{
    // setup.manager must be set, because refresh reads the current device through it.
    refresh();
    becomeOwnModel();
}

ChannelList::~ChannelSelectorListBox() = default;

juce::String ChannelList::getNameForChannelPair(const juce::String& name1, const juce::String& name2)
{
    juce::String commonBit;
    // j stops below name1's length, and each longer match overwrites the last, so the longest
    // shorter prefix wins.
    for (int j = 0; j < name1.length(); ++j)
        if (name1.substring(0, j).equalsIgnoreCase(name2.substring(0, j)))
            commonBit = name1.substring(0, j);

    // Only whole words count as common: "input 11" and "input 12" share "input ", not "input 1".
    while (commonBit.isNotEmpty() && !juce::CharacterFunctions::isWhitespace(commonBit.getLastCharacter()))
        commonBit = commonBit.dropLastCharacters(1);

    // With no whitespace in the shared part nothing is dropped: "Left" and "Right" give "Left +
    // Right".
    return name1.trim() + " + " + name2.substring(commonBit.length()).trim();
}

void ChannelList::flipBit(juce::BigInteger& chans, int bit, int minNumber, int maxNumber)
{
    const int numActive = chans.countNumberOfSetBits();

    if (chans[bit])
    {
        if (numActive > minNumber)
            chans.setBit(bit, false);
    }
    else
    {
        if (numActive >= maxNumber)
        {
            const int lowest = chans.findNextSetBit(0);
            // With bits 1 and 3 set and a maximum of 2, ticking 5 clears 1, giving 3 and 5, while
            // ticking 0 clears 3, giving 0 and 1.
            chans.setBit(bit > lowest ? lowest : chans.getHighestBit(), false);
        }
        chans.setBit(bit, true);
    }
}

void ChannelList::refresh()
{
    items.clear();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        items = type == audioInputType ? device->getInputChannelNames() : device->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;
            for (int i = 0; i < items.size(); i += 2)
            {
                const auto& name = items[i];
                // An odd count leaves the last channel as a row of its own: A, B, C give "A + B"
                // and "C".
                pairs.add(i + 1 >= items.size() ? name.trim() : getNameForChannelPair(name, items[i + 1]));
            }
            items = pairs;
        }
    }

    updateContent();
    repaint();
}

int ChannelList::getNumRows()
{
    return items.size();
}

int ChannelList::getBestHeight(int maxHeight)
{
    return getRowHeight() *
               juce::jlimit(kMinimumRows, juce::jmax(kMinimumRows, maxHeight / getRowHeight()), getNumRows()) +
           2 * getOutlineThickness();
}

bool ChannelList::isRowTicked(int row) const
{
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& bits = type == audioInputType ? config.inputChannels : config.outputChannels;
    // A pair row is ticked when either of its two channels is on.
    return setup.useStereoPairs ? (bits[2 * row] || bits[2 * row + 1]) : bits[row];
}

void ChannelList::flipRow(int row)
{
    auto config = setup.manager->getAudioDeviceSetup();
    const bool isInput = type == audioInputType;
    auto& channels = isInput ? config.inputChannels : config.outputChannels;
    auto& useDefault = isInput ? config.useDefaultInputChannels : config.useDefaultOutputChannels;
    const int minChannels = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maxChannels = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    useDefault = false;
    if (setup.useStereoPairs)
    {
        juce::BigInteger pairs;
        for (int i = 0; i < kMaxChannelBits; i += 2)
            if (channels[i] || channels[i + 1])
                pairs.setBit(i / 2);

        // Limits halve by integer division, so a maximum of 3 channels allows one pair, and a
        // half-on pair is written back with both channels on.
        flipBit(pairs, row, minChannels / 2, maxChannels / 2);

        for (int i = 0; i < kMaxChannelBits; ++i)
            channels.setBit(i, pairs[i / 2]);
    }
    else
    {
        flipBit(channels, row, minChannels, maxChannels);
    }

    // A refused configuration needs no report: the manager's change broadcast redraws the ticks as they are.
    setup.manager->setAudioDeviceSetup(config, true);
}
} // namespace orvane
