#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/WavetableLfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// Tape-style echo: a stereo ring written with flutter, soft saturation, a little noise and band-limiting, read behind
// the write position by a free or tempo-locked delay that wavers with a slow random wow; the delayed signal,
// low-passed, feeds back into the input.
class EchoEffect
{
public:
    static constexpr int kNumDivisions = 21;
    // The ring's length in samples, whatever the rate: every delay reaches at most one sample less.
    static constexpr std::int32_t kRingSamples = 384000;

    EchoEffect();

    void prepare(double sampleRate);
    // Clears the ring and the feedback samples and makes the delay jump to its target at the next sample.
    void reset();

    // The echo-rate law, shared with the parameter's text. A normalised rate selects a tempo division, 0 (2 bars) to
    // kNumDivisions - 1 (1/64 triplet), or a free delay of 1 s at 0 down to 1 ms at 1.
    static int divisionIndex(float rate) noexcept;
    static float divisionRate(int index) noexcept;
    static float freeDelaySeconds(float rate) noexcept;
    static float rateOfFreeDelay(float milliseconds) noexcept;

    void setSync(bool shouldSync) noexcept { sync = shouldSync; }
    // Normalised "Echo Rate": a tempo division (0 = 2 bars ... 1 = 1/64 triplet) or a free time of 1 s down to 1 ms.
    void setDelayRate(float v) noexcept;
    void setTempo(double bpm) noexcept;
    // The noise and the wow and flutter oscillators each draw their own seed at construction; this replaces the three
    // with seed, seed + 1 and seed + 2 (for repeatable tests). prepare keeps the sequences going.
    void setRandomSeeds(juce::int64 seed) noexcept;
    void setFeedback(float gain) noexcept { feedback.setTarget(gain); }
    // 1 lets new signal into the ring, 0 shuts it (gliding over 10 ms).
    void setInputGate(float gate) noexcept { inputGate.setTarget(gate); }

    // Works in place. mix and enable are the value ramps of the unit's Mix and Enable parameters; each is stepped once
    // per sample (enable only while it moves). Skipped entirely while enable is settled at 0 or below.
    void process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                 orvane::LinearRamp& enable) noexcept;

    float getDelayTimeSeconds() const noexcept { return delayTime; }

private:
    // y = y * a + x * b with a = exp(-2 pi c), c the cutoff over the sample rate.
    struct OnePoleSmoother
    {
        double b = 0.9408354887059224;
        double a = 0.059164511294077585;
        double y = 0.0;
        double c = 0.45;

        void setNormalisedCutoff(double normalisedCutoff) noexcept;
        void step(double x) noexcept { y = y * a + x * b; }
    };

    float syncedDelayTime() const noexcept;

    juce::AudioBuffer<float> delayBuffer;
    double sampleRate = 44100.0;
    double tempo = 120.01; // makes the first applied tempo, 120 included, count as a change
    std::int32_t writeIndex = 0;
    double readPosition = 0.0;
    float delayTime = 1.0f;
    float rate = 1.0f;
    bool sync = false;
    OnePoleSmoother delaySmoother;
    std::int32_t syncIndex = 0;
    orvane::StateVariableFilter inputLowPass;
    orvane::StateVariableFilter inputHighPass;
    orvane::StateVariableFilter feedbackLowPass;
    orvane::LinearRamp feedback;
    orvane::WavetableLfo wowLfo;
    orvane::WavetableLfo flutterLfo;
    OnePoleSmoother flutterSmoother;
    bool snapDelay = true;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    orvane::LinearRamp inputGate;
    juce::Random random; // the noise: JUCE's random seeding, a seed of its own per instance

    JUCE_DECLARE_NON_COPYABLE(EchoEffect)
};
