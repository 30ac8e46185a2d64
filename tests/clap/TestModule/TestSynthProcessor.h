#pragma once

#include <JuceHeader.h>

#include <array>
#include <vector>

namespace kav41claptest
{
// A small deterministic synth behind the CLAP adapter in the test module: one oscillator per held key (sine, square or
// saw), left = gain * sum(velocity * wave), right = half the left. Its state XML carries the parameter values and a log
// of every parameter change, MIDI event and transport change with the absolute sample it took effect at, so a host test
// can check where its events landed.
class TestSynthProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kMaxVoices = 8;
    static constexpr int kLogCapacity = 512;

    TestSynthProcessor();

    const juce::String getName() const override { return "ClapTestSynth"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void reset() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    struct Voice
    {
        int key = -1;
        float velocity = 0.0f;
        double phase = 0.0; // cycles
    };

    struct LogEntry
    {
        std::int64_t sample;
        int kind; // 0 = parameter (index, value), 1 = MIDI message (bytes), 2 = transport (index = playing, value =
                  // bpm)
        int index;
        float value;
        std::array<std::uint8_t, 3> bytes;
        double ppq = 0.0;
    };

    void handleMidi(const juce::MidiMessage& message);
    void log(const LogEntry& entry);
    float renderVoice(Voice& voice, int wave) const;

    juce::AudioParameterFloat* gain;
    juce::AudioParameterChoice* wave;
    juce::AudioParameterBool* mute;

    double sampleRateHz = 48000.0;
    std::array<Voice, kMaxVoices> voices;
    std::int64_t samplesRendered = 0;
    std::array<float, 3> lastSeen{};
    double lastBpm = 0.0;
    bool lastPlaying = false;
    std::vector<LogEntry> changeLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TestSynthProcessor)
};
} // namespace kav41claptest
