#pragma once

#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <vector>

namespace orvane
{
// Controller-to-parameter bindings of MIDI learn, shared by all instances through one file in the settings folder.
// ccOfParameter belongs to the message thread; parameterOfCc and the three learn slots are read and written by the
// audio thread too, so they are atomics.
class MidiLearnMap
{
public:
    static constexpr int kNumControllers = 128;

    explicit MidiLearnMap(juce::AudioProcessor& owner);

    // Replaces the bindings with those of the file; false when there is no file or it does not parse. The file is
    // rewritten (and the map marked changed) only when it held a controller above 127, which unbinds its parameter.
    bool readMidiLearnMap();
    // Writes every binding; false when the file cannot be written.
    bool writeMidiLearnMap();
    // Binds controller to the parameter (a controller above 127 unbinds it), keeping both tables inverse, then
    // writes the file.
    void assignController(int parameterIndex, int controller);

    // The attribute a parameter's binding is stored under: its identifier, with "#" (not allowed in XML names)
    // written as "_sharp_".
    static juce::String attributeNameFor(juce::AudioProcessorParameter& parameter);

    juce::AudioProcessor* processor;
    GlobalSettings settings;
    bool changed = false;
    std::vector<int> ccOfParameter;
    std::array<std::atomic<int>, kNumControllers> parameterOfCc;
    std::atomic<int> pendingLearnParameter{-1};
    std::atomic<int> learnedParameter{-1};
    std::atomic<int> learnedController{-1};

private:
    static juce::String plainNameFor(juce::AudioProcessorParameter& parameter);

    JUCE_DECLARE_NON_COPYABLE(MidiLearnMap)
};
} // namespace orvane
