#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace orvane
{
// Fade-in and fade-out of an impulse response: exponential segments whose midpoint level is set by a shape (0..1)
// within a range in decibels. Each value is atomic on its own; applyFades reads each once per pass.
class FadeSettings
{
public:
    // The gain recurrence of one curve: g(0) = 0, g(i) = g(i - 1) * q + k, which is (q^i - 1) / (q^N - 1).
    struct Curve
    {
        double q = 1.0;
        double k = 0.0;
        bool linear = false; // midpoint exactly one half: the limit is the straight ramp i / N
        bool silent = false; // midpoint at or below -100 dB on the slow side: the limit is zero up to N
    };

    static Curve makeCurve(float shape, float rangeDb, std::int32_t lengthSamples) noexcept;
    // Gain of the curve at step i (1 <= i) of a fade of N steps.
    static double gainAt(const Curve& curve, std::int32_t i, std::int32_t lengthSamples) noexcept;

    void set(float fadeInValue, float fadeInShapeValue, float fadeOutValue, float fadeOutShapeValue,
             float rangeDbValue) noexcept;

    void applyFades(juce::AudioBuffer<float>& buffer, std::int32_t numSamples) const;

    std::atomic<float> fadeIn{0.0f};
    std::atomic<float> fadeInShape{0.5f};
    std::atomic<float> fadeOut{1.0f};
    std::atomic<float> fadeOutShape{0.5f};
    std::atomic<float> rangeDb{80.0f};
};
} // namespace orvane
