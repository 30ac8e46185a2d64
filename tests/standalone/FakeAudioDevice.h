#pragma once

#include <JuceHeader.h>

namespace kav41test
{
// An audio device of our own so the settings components can be driven without a sound card. Blocks are rendered on
// the calling thread by renderBlock, never by a thread of the device.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr double kFailingRateHz = 96000.0; // opening at this rate fails

    FakeAudioDevice(const juce::String& name, const juce::String& typeName, juce::StringArray outputNames,
                    juce::StringArray inputNames);
    ~FakeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override { return outputNames; }
    juce::StringArray getInputChannelNames() override { return inputNames; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0, kFailingRateHz}; }
    juce::Array<int> getAvailableBufferSizes() override { return {8, 16, 100, 256, 512, 4096, 8192}; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                      int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs one block through the callback with every active input channel holding a constant value.
    void renderBlock(float inputValue);

private:
    juce::StringArray outputNames, inputNames;
    juce::BigInteger activeOutputs, activeInputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type with two output devices and one input device (or one combined device list when the type has no
// separate inputs and outputs).
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType(const juce::String& name = "Test Audio", bool separateInputsAndOutputs = true,
                                 juce::StringArray outputChannelNames = {"Out 1", "Out 2", "Out 3"},
                                 juce::StringArray inputChannelNames = {"input 11", "input 12"});

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return separate; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

private:
    bool separate;
    juce::StringArray outputChannelNames, inputChannelNames;
};

// The device the manager currently runs, as our own type.
FakeAudioDevice* currentFakeDevice(juce::AudioDeviceManager& manager);
} // namespace kav41test
