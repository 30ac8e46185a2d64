#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The constants of one bucket-brigade line, shared by the scalar line and the four-lane bank.
namespace bbd
{
constexpr float kSoftClipInputScale = 1.5707964f;   // pi / 2: unit slope at 0
constexpr float kSoftClipOutputScale = 0.63661975f; // 2 / pi: output bounded to +-1
constexpr double kMaxCutoffRatio = 0.49;            // reconstruction cutoff ceiling, fraction of the sample rate
constexpr float kMinCutoffHz = 20.0f;
constexpr int kMaxHoldSamples = 100;

constexpr float kOutputShelfHzAt44k = 3.0f;
constexpr double kOutputShelfReferenceRate = 44100.0;
constexpr float kOutputShelfQ = 0.1f;
constexpr float kOutputShelfGain = 0.5011872f; // -6 dB below the shelf, unity above

// Q of pole pair k of an eighth-order Butterworth low-pass: 1 / (2 cos((2k + 1) pi / 16)).
inline float butterworthStageQ(int k)
{
    return (float)(1.0 / (2.0 * std::cos((2.0 * k + 1.0) * juce::MathConstants<double>::pi / 16.0)));
}

// The shelf sits at 3 Hz at 44.1 kHz and scales with the rate.
inline float outputShelfHz(double sampleRate)
{
    return (float)(sampleRate * kOutputShelfHzAt44k / kOutputShelfReferenceRate);
}
} // namespace bbd
