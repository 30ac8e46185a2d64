#pragma once

#include <JuceHeader.h>

namespace kav41test
{
// A processor that is only a parameter list: every other duty of juce::AudioProcessor is answered with the plain
// default, so a test that needs parameter indices, or a processor for controls to write to, adds only its parameters.
class ParameterOnlyProcessor : public juce::AudioProcessor
{
public:
    explicit ParameterOnlyProcessor(juce::String nameToReport, const BusesProperties& buses = {})
        : juce::AudioProcessor(buses)
        , processorName(std::move(nameToReport))
    {
    }

    const juce::String getName() const override { return processorName; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::String processorName;
};
} // namespace kav41test
