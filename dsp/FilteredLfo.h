#pragma once

#include "dsp/LinearRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace orvane
{
// Variant of the multi-waveform Lfo with a one-pole smoother on its output. Waveform 10 is a smoothed noisy sine
// instead of the random shape, and phases are clamped to [0, 2π] rather than wrapped when set.
class FilteredLfo
{
public:
    FilteredLfo();

    void prepare(double newSampleRate);

    void setFrequency(double frequencyHz) noexcept;
    void setDepth(float newDepth) noexcept;
    void setWaveform(int newWaveform) noexcept { waveform = newWaveform; }
    void setWidth(float newWidth) noexcept { width = newWidth; }
    // Changes the number of calls of later rate glides; a running glide keeps its own.
    void setRateRampTime(double seconds) noexcept;

    float getNextSample() noexcept;

    void setPhase(double radians) noexcept;
    void restart(double radians) noexcept;
    double getPhase() const noexcept { return phase; }
    void syncPhase(double seconds, double offsetRadians) noexcept;

private:
    float nextRawValue() noexcept;
    void applyShapeSmootherCutoff() noexcept;
    void applyPendingRampLength() noexcept;

    double sampleRate = 44100.0;
    double frequency = 1.0;
    double phaseIncrement = 1.0;
    double phase = 0.0;
    std::int32_t waveform = 0;
    float width = 0.5f;
    std::int32_t halfMarker = -1;
    float heldValue = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth{1.0f};
    juce::dsp::FirstOrderTPTFilter<double> shapeSmoother;
    juce::Random random; // JUCE's random seeding: a seed of its own per oscillator
    LinearRamp rateRamp;
    double pendingRampSeconds = -1.0; // a new glide length waiting for the running glide to end; -1 when none
    bool slowSmoothing = true;
    double a0 = 0.9408354887059224;
    double b1 = 0.059164511294077585;
    double smootherState = 0.0;
    double normalisedCutoff = 0.45;
};
} // namespace orvane
