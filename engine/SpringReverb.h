#pragma once

#include "convolution/ConvolverEngine.h"
#include "dsp/LinearRamp.h"
#include "dsp/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>

// Spring reverberation: a copy of the signal goes through a pre-delay, the convolution with the spring's impulse
// response and two tone filters, and is mixed back into the dry signal.
class SpringReverb
{
public:
    // Builds the unit and takes the impulse response, a WAV image in memory that must outlive the unit (its owner
    // passes an embedded resource). The convolution is built by the first prepare, for its rate and block size: a unit
    // that is never prepared (a host scanning) never pays for it.
    SpringReverb(const void* impulseResponseWav, std::size_t impulseResponseBytes);

    // The pre-delay at normalised 1.
    static constexpr float kLongestPreDelaySeconds = 0.5f;

    // Builds the convolution on the first call and rebuilds it only when the rate or the block size changed;
    // re-times ramps and filters, sizes the work buffer for blocks of up to blockSize samples and grows the pre-delay
    // ring to hold the longest pre-delay at this rate.
    void prepare(double sampleRate, int blockSize);
    // Clears the tone filters; the pre-delay ring, the convolution and the ramps keep their state.
    void reset();

    // Normalised pre-delay 0..1 = 0 s to the longest, gliding over 100 ms.
    void setPreDelay(float normalised) noexcept;
    // Normalised tone: below 0.5 the low-pass falls to 1 kHz, above it the high-pass rises to 1 kHz; 0.5 is open.
    void setTone(float v) noexcept;

    // Works in place. mix and enable are the value ramps of the unit's Mix and Enable parameters; mix is stepped once
    // per sample, enable only while it moves. Skipped entirely while enable is settled at 0 or below.
    void process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                 orvane::LinearRamp& enable) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    // Samples in the pre-delay ring: a power of two.
    int getPreDelayRingSamples() const noexcept { return preDelayBuffer.getNumSamples(); }

private:
    void loadImpulseResponse();
    void growPreDelayRing();
    void processChunk(float* left, float* right, int numSamples, orvane::LinearRamp& mix, orvane::LinearRamp& enable,
                      bool crossfade) noexcept;

    const void* impulseResponseWav;
    std::size_t impulseResponseBytes;
    double sampleRate = 44100.0;
    double blockSize = 512.0;
    bool impulseResponseBuilt = false;
    juce::AudioBuffer<float> workBuffer;
    orvane::ConvolverEngine engine;
    juce::AudioBuffer<float> preDelayBuffer; // allocated by prepare
    std::int32_t preDelayMask = 0;
    std::int32_t writeIndex = 131071; // only the bits under the mask address the ring
    double preDelaySampleRate = 44100.0;
    float delayRampTime = 0.1f;
    orvane::LinearRamp feedbackRamp;
    float feedbackMemory[2] = {0.0f, 0.0f};
    orvane::LinearRamp delayRamp;
    orvane::StateVariableFilter toneLow;
    orvane::StateVariableFilter toneHigh;

    JUCE_DECLARE_NON_COPYABLE(SpringReverb)
};
