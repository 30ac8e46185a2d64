#pragma once

#include "dsp/LinearRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>

namespace orvane
{
// Low-frequency oscillator with eleven waveforms, among them a sample-and-hold and a random shape that strings together
// random pieces of the other curves. The rate glides linearly over a fixed number of calls; the depth glides through
// a juce::SmoothedValue. setDepth may be called from another thread: the value is handed over through an atomic and
// taken by the oscillator's own thread at its next call.
class Lfo
{
public:
    enum Waveform : std::int32_t
    {
        sine = 0,
        triangle = 1,
        risingSaw = 2,
        fallingSaw = 3,
        pulse = 4,
        risingHalfCosine = 5,
        fallingHalfCosine = 6,
        risingExponential = 7,
        fallingExponential = 8,
        sampleAndHold = 9,
        randomShape = 10
    };

    Lfo();

    void prepare(double newSampleRate);
    // Every oscillator draws its own seed at construction; this replaces it (for repeatable tests). prepare keeps the
    // sequence going.
    void setRandomSeed(juce::int64 seed) noexcept { random.setSeed(seed); }

    void setFrequency(double frequencyHz) noexcept;
    void setDepth(float newDepth) noexcept;
    void setWaveform(int newWaveform) noexcept { waveform = newWaveform; }
    void setWidth(float newWidth) noexcept { width = newWidth; }
    void setRateRampTime(double seconds) noexcept;

    float getNextSample() noexcept;
    float getNextRawSample() noexcept;

    void setPhase(double radians) noexcept;
    void restart(double radians) noexcept;
    double getPhase() const noexcept { return phase; }
    void syncPhase(double seconds, double offsetRadians) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getFrequency() const noexcept { return frequency; }
    int getWaveform() const noexcept { return waveform; }

    // The continuous curves (sine, saws, half cosines, exponentials) at phase p in radians; 0 for other numbers.
    static double curve(int curveWaveform, double p) noexcept;
    // The triangle, starting at 0 and rising, formed in single precision.
    static float triangleValue(double p) noexcept;

private:
    float nextRawValue() noexcept;
    void applyPendingDepth() noexcept;
    void applyShapeSmootherCutoff() noexcept;

    double sampleRate = 44100.0;
    double frequency = 1.0;
    std::int32_t waveform = sine;
    double phaseIncrement = 1.0;
    double phase = 0.0;
    float width = 0.5f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth{1.0f};
    std::int32_t halfMarker = -1;
    float heldValue = 0.0f;
    std::int32_t shapeIndex = 0;
    juce::dsp::FirstOrderTPTFilter<double> shapeSmoother;
    juce::Random random; // JUCE's random seeding: a seed of its own per oscillator
    LinearRamp rateRamp;
    // Depth handed over by setDepth; NaN when nothing is waiting. Copyable so that the oscillator stays a plain value.
    struct PendingValue
    {
        explicit PendingValue(float initial) noexcept
            : value(initial)
        {
        }
        PendingValue(const PendingValue& other) noexcept
            : value(other.value.load())
        {
        }
        PendingValue& operator=(const PendingValue& other) noexcept
        {
            value.store(other.value.load());
            return *this;
        }

        std::atomic<float> value;
    };
    PendingValue pendingDepth;
};
} // namespace orvane
