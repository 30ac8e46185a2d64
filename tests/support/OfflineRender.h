#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <functional>
#include <vector>

class VoiceEngine;

namespace kav41test
{
// A MIDI message due at an absolute sample position of an offline render.
struct TimedMidi
{
    int samplePosition;
    juce::MidiMessage message;
};

// MIDI channel 1 messages at a sample position.
TimedMidi noteOnAt(int samplePosition, int note, int velocity = 100);
TimedMidi noteOffAt(int samplePosition, int note);
TimedMidi controllerAt(int samplePosition, int controller, int value);
TimedMidi pitchWheelAt(int samplePosition, int value14Bit);

// Renders one host block in place: `block` refers to the block's slice of the output, `midi` holds the events due in
// it at positions relative to the block start. The buffer arrives cleared.
using BlockRenderer = std::function<void(juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)>;

// What the renderer did on the rendering thread, counted only inside the renderer calls.
struct RealtimeCounts
{
    std::int64_t allocations = 0;
    std::int64_t locks = 0;
};

// Renders numSamples in host blocks of blockSize (the last one may be shorter) and returns the concatenated output.
// Events are handed to the block that contains their position; events at or past numSamples are dropped. With counts
// given, allocations and locks made inside the renderer are added to it.
juce::AudioBuffer<float> renderOffline(int numChannels, int numSamples, int blockSize, std::vector<TimedMidi> events,
                                       const BlockRenderer& renderBlock, RealtimeCounts* counts = nullptr);

// Renders a voice engine: channel 0 is the organ output, channel 1 the strings output.
juce::AudioBuffer<float> renderVoiceEngine(VoiceEngine& engine, const std::vector<TimedMidi>& events, int numSamples,
                                           int blockSize, RealtimeCounts* counts = nullptr);

// Writes <name>.wav for listening into the folder named by KAV41_WAV_DIR; does nothing when it is not set.
void writeWavIfRequested(const juce::String& name, const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace kav41test
