/*
 * Implements the processor base's construction, its accepted bus layouts and the product bypass
 * switch that restarts both crossfade ramps. It also holds the preset name and the lock list,
 * which are read and written only while presetStateLock is held.
 */
#include "processor/OrvaneProcessor.h"

OrvaneProcessor::OrvaneProcessor()
    : scratchBuffer(2, 0)
{
    for (auto& fade : bypassFades)
        fade.reset(kDefaultSampleRate, kBypassFadeSeconds);
}

OrvaneProcessor::~OrvaneProcessor() = default;

bool OrvaneProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const int in = layouts.inputBuses.isEmpty() ? 0 : layouts.getMainInputChannels();
    const int out = layouts.outputBuses.isEmpty() ? 0 : layouts.getMainOutputChannels();

    // A missing bus counts as zero channels. The accepted layouts are 1 in to 1 out, and 1 or 2 in
    // to 2 out, so 2 in to 1 out and 0 in to 2 out are refused.
    return (in == 1 && out == 1) || ((in == 1 || in == 2) && out == 2);
}

const juce::String OrvaneProcessor::getName() const
{
    return "KAV-41";
}

void OrvaneProcessor::setBypassed(bool shouldBeBypassed)
{
    // Setting the state it already has returns early, so the fades are not restarted.
    if (shouldBeBypassed == bypassed)
        return;

    bypassed = shouldBeBypassed;

    // One ramp fades the running output out, the other fades the new state in.
    bypassFades[0].setCurrentAndTarget(1.0f);
    bypassFades[0].setTarget(0.0f);
    bypassFades[1].setCurrentAndTarget(0.0f);
    bypassFades[1].setTarget(1.0f);
}

juce::String OrvaneProcessor::getPresetName() const
{
    const juce::ScopedLock lock(presetStateLock);
    return presetName;
}

void OrvaneProcessor::setPresetName(const juce::String& name)
{
    const juce::ScopedLock lock(presetStateLock);
    presetName = name;
}

juce::StringArray OrvaneProcessor::getLockedParameters() const
{
    const juce::ScopedLock lock(presetStateLock);
    return lockedParameters;
}

juce::String OrvaneProcessor::getParameterLock() const
{
    const juce::ScopedLock lock(presetStateLock);
    return parameterLock;
}

void OrvaneProcessor::setLockedParameters(const juce::StringArray& names)
{
    const juce::ScopedLock lock(presetStateLock);
    lockedParameters = names;
    // The joined text is rebuilt under the same lock as the list, so readers see a list and a text
    // that match; {"cutoff", "drive"} gives "cutoff|drive".
    parameterLock = names.joinIntoString("|");
}
