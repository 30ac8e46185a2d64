#pragma once

#include "dsp/LinearRamp.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvane
{
// Two-pole state-variable filter in topology-preserving (trapezoidal) form with eight responses and state for two
// channels. Cutoff, resonance and gain glide linearly when set through the ramped setters; the glide advances once per
// sample index (with channel 0 in processSample, once per frame in processBlock).
class StateVariableFilter
{
public:
    enum Type : std::int32_t
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2,
        bandPassUnitPeak = 3,
        bell = 4,
        notch = 5,
        allPass = 6,
        peak = 7
    };

    static constexpr int kNumChannels = 2;

    StateVariableFilter() = default;

    // Gliding setters: they move a ramp's target; the glide happens while processing.
    void setCutoff(float cutoffHz) noexcept;
    void setResonance(float newResonance) noexcept;
    void setGain(float newGain) noexcept;

    // Setters that act at once.
    void setType(int newType) noexcept { type = newType; }
    void setCutoffImmediately(float cutoffHz, bool recompute) noexcept;
    void setResonanceImmediately(float newResonance, bool recompute) noexcept;
    void setQ(float newQ) noexcept;
    void setCutoffFromNote(float midiNote) noexcept;
    void setParameters(int newType, float cutoffHz, float newResonance, float newGain) noexcept;
    void updateCoefficients() noexcept;

    void setSampleRate(double newSampleRate) noexcept;
    void setRampTime(float seconds) noexcept;
    void reset(bool recompute) noexcept;

    float processSample(float input, int channel) noexcept
    {
        if (channel == 0)
            advanceGlide();

        return processSampleUnsmoothed(input, channel);
    }

    float processSampleUnsmoothed(float input, int channel) noexcept
    {
        jassert(channel >= 0 && channel < kNumChannels);

        const float twoR = 2.0f * r;
        const float hp = (input - (twoR + g) * s1[channel] - s2[channel]) * highPassScale;
        const float bp = g * hp + s1[channel];
        const float lp = g * bp + s2[channel];
        s1[channel] = g * hp + bp;
        s2[channel] = g * bp + lp;

        switch (type)
        {
            case lowPass:
                return lp;
            case bandPass:
                return bp;
            case highPass:
                return hp;
            case bandPassUnitPeak:
                return twoR * bp;
            case bell:
                return input + gainCoefficient * twoR * bp;
            case notch:
                return input - twoR * bp;
            case allPass:
                return input - 2.0f * twoR * bp;
            case peak:
                return lp - hp;
            default:
                return 0.0f;
        }
    }

    void processChannel(float* buffer, int numSamples, int channel) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = processSample(buffer[i], channel);
    }

    // Both channels share one glide step per sample index.
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            advanceGlide();
            left[i] = processSampleUnsmoothed(left[i], 0);
            right[i] = processSampleUnsmoothed(right[i], 1);
        }
    }

    // First-order estimate of the low- or high-pass magnitude at the cutoff target; resonance is ignored.
    float getMagnitudeDb(float frequencyHz) const noexcept;

    int getType() const noexcept { return type; }
    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }
    float getQ() const noexcept { return q; }
    float getGain() const noexcept { return gain; }
    float getMaxCutoff() const noexcept { return maxCutoff; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    static float qFromResonance(float value) noexcept
    {
        return static_cast<float>(1.0 / (2.0 * (1.0 - static_cast<double>(value))));
    }

    void advanceGlide() noexcept
    {
        if (!(coefficientsPending || cutoffRamp.isActive() || resonanceRamp.isActive() || gainRamp.isActive()))
            return;

        coefficientsPending = false;

        cutoff = cutoffRamp.getNext();
        q = qFromResonance(resonanceRamp.getNext());
        gain = gainRamp.getNext();
        updateCoefficients();
    }

    void setUnsetCoefficients() noexcept;
    void noteTargetChange(const LinearRamp& ramp) noexcept { coefficientsPending |= ramp.getLength() <= 0; }

    std::int32_t type = lowPass;
    float cutoff = 1000.0f;
    float resonance = 0.5f;
    float q = 1.0f;
    float gain = 0.01f;
    double sampleRate = 44100.0;
    float g = 1.0f;
    float r = 1.0f;
    float gainCoefficient = 0.0f;
    float highPassScale = 0.25f; // 1 / (1 + 2rg + g^2), kept with g and r
    float s1[kNumChannels] = {0.0f, 0.0f};
    float s2[kNumChannels] = {0.0f, 0.0f};
    LinearRamp cutoffRamp;
    LinearRamp resonanceRamp;
    LinearRamp gainRamp;
    float maxCutoff = 22000.0f;
    // Set when a ramp of zero length changed its value at once, so that the next glide step still takes it.
    bool coefficientsPending = false;
    // Held in double so that 0.01 s gives exactly 441 ramp steps at 44100 Hz.
    double rampSeconds = 0.01;
};
} // namespace orvane
