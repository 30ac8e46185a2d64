/*
 * Renders audio offline by slicing one output buffer into host blocks. The MIDI events due in each
 * block are shifted to block-relative positions before the renderer is called, and allocations and
 * locks are optionally counted around each call. Helpers build channel-1 messages and adapt a
 * voice engine's two mono outputs to that renderer. A WAV copy is written only when an environment
 * variable names a folder.
 */
#include "support/OfflineRender.h"

#include "engine/VoiceEngine.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <algorithm>

namespace kav41test
{
namespace
{
constexpr int kMidiChannel = 1;
// The MIDI buffer is sized once, before the block loop.
constexpr int kMidiBufferBytes = 4096;
} // namespace

TimedMidi noteOnAt(int samplePosition, int note, int velocity)
{
    return {samplePosition, juce::MidiMessage::noteOn(kMidiChannel, note, static_cast<juce::uint8>(velocity))};
}

TimedMidi noteOffAt(int samplePosition, int note)
{
    return {samplePosition, juce::MidiMessage::noteOff(kMidiChannel, note)};
}

TimedMidi controllerAt(int samplePosition, int controller, int value)
{
    return {samplePosition, juce::MidiMessage::controllerEvent(kMidiChannel, controller, value)};
}

TimedMidi pitchWheelAt(int samplePosition, int value14Bit)
{
    return {samplePosition, juce::MidiMessage::pitchWheel(kMidiChannel, value14Bit)};
}

juce::AudioBuffer<float> renderOffline(int numChannels, int numSamples, int blockSize, std::vector<TimedMidi> events,
                                       const BlockRenderer& renderBlock, RealtimeCounts* counts)
{
    jassert(blockSize > 0);
    // A negative sample count gives an empty buffer, and the block loop then does not run.
    juce::AudioBuffer<float> output(numChannels, std::max(numSamples, 0));
    output.clear();

    // A stable sort keeps events at the same position in their given order, so a note-off followed
    // by a note-on at one sample arrives in that order.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.samplePosition < b.samplePosition; });

    juce::MidiBuffer midi;
    midi.ensureSize(kMidiBufferBytes);
    size_t nextEvent = 0;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // 1000 samples in blocks of 256 render as 256, 256, 256 and 232.
        const int length = std::min(blockSize, numSamples - start);
        midi.clear();

        while (nextEvent < events.size() && events[nextEvent].samplePosition < start + length)
        {
            const auto& event = events[nextEvent++];
            // Events before the current block start, such as negative positions in the first
            // block, are clamped to offset 0.
            midi.addEvent(event.message, std::max(event.samplePosition - start, 0));
        }

        // The block shares the output's memory at offset start, so the renderer writes straight
        // into the result.
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), numChannels, start, length);

        if (counts == nullptr)
        {
            renderBlock(block, midi);
            continue;
        }

        // Only the renderer call is inside the check, so building the MIDI buffer is never
        // counted.
        ScopedRealtimeCheck check;
        renderBlock(block, midi);
        counts->allocations += check.allocations();
        counts->locks += check.locks();
    }

    return output;
}

juce::AudioBuffer<float> renderVoiceEngine(VoiceEngine& engine, const std::vector<TimedMidi>& events, int numSamples,
                                           int blockSize, RealtimeCounts* counts)
{
    return renderOffline(
        2, numSamples, blockSize, events,
        [&engine](juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
        {
            // Each output channel is wrapped as its own one-channel buffer on the same memory,
            // because the engine takes separate organ and strings buffers.
            float* organ[] = {block.getWritePointer(0)};
            float* strings[] = {block.getWritePointer(1)};
            juce::AudioBuffer<float> organBuffer(organ, 1, block.getNumSamples());
            juce::AudioBuffer<float> stringsBuffer(strings, 1, block.getNumSamples());
            engine.processBlock(organBuffer, stringsBuffer, midi, block.getNumSamples());
        },
        counts);
}

void writeWavIfRequested(const juce::String& name, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // An unset or empty variable disables writing.
    const auto folder = juce::SystemStats::getEnvironmentVariable("KAV41_WAV_DIR", {});

    if (folder.isEmpty())
        return;

    const juce::File directory(folder);
    directory.createDirectory();
    writeWav(directory.getChildFile(name + ".wav"), buffer, sampleRate);
}
} // namespace kav41test
