#pragma once

#include "dsp/LinearRamp.h"
#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>

// The framework's processor base: fixed host answers, the accepted bus layouts, and the state that the editor, the
// preset windows and the settings code share with the processor. juce::AudioProcessor is a virtual base, so the most
// derived class constructs it with its bus layout.
class OrvaneProcessor : public virtual juce::AudioProcessor
{
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr int kDefaultBlockSize = 256;
    static constexpr double kBypassFadeSeconds = 0.01; // 441 samples at the default rate
    static constexpr int kGuiRefreshIntervalMs = 55;

    OrvaneProcessor();
    ~OrvaneProcessor() override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool hasEditor() const override { return true; }

    // The product's own bypass: while set, the render is skipped. A change restarts the bypass fades.
    virtual void setBypassed(bool shouldBeBypassed);

    // The preset name and the lock list are written by the host's state calls and read by the editor on another
    // thread, so they are only reached through these guarded accessors. The lock text is the list joined by "|".
    juce::String getPresetName() const;
    void setPresetName(const juce::String& name);
    juce::StringArray getLockedParameters() const;
    juce::String getParameterLock() const;
    void setLockedParameters(const juce::StringArray& names);

    bool bypassed = false;
    std::array<orvane::LinearRamp, 2> bypassFades; // fade-out and fade-in of the product bypass
    double windowSize = 1.0;
    float brightness = 0.0f;
    float contrast = 0.0f;
    // 1-16, or -1 for every channel; written by the options menu while the audio thread filters with it.
    std::atomic<int> midiChannel { -1 };
    double sampleRate = kDefaultSampleRate;
    int blockSize = kDefaultBlockSize;
    juce::AudioBuffer<float> scratchBuffer;
    std::atomic<bool> parametersChanged{false};
    int guiRefreshInterval = kGuiRefreshIntervalMs;
    bool leftHandedMouse = false;
    bool accelerateGui = false;
    double hostBpm = 120.0;
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;
    juce::Random random;
    orvane::GlobalSettings settings;

private:
    mutable juce::CriticalSection presetStateLock;
    juce::String presetName;
    juce::StringArray lockedParameters;
    juce::String parameterLock;

    JUCE_DECLARE_NON_COPYABLE(OrvaneProcessor)
};
