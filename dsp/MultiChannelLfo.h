/*
 * Generates a per-channel LFO signal into an audio block. process overwrites each channel with the
 * raw waveform, then scales it by that channel's own depth smoother, so depth changes glide while
 * waveform, frequency and symmetry take effect at once. Each channel's phase is a double that
 * advances by phaseIncrement per sample and wraps at 2π. prepare sizes the phases and smoothers
 * and recomputes the increment for the new rate. reset must follow it for depth to glide, because
 * until then the smoothers have no ramp length and jump.
 */
#pragma once

#include "dsp/MultiChannelSmoothedValue.h"
#include "dsp/VectorMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane
{
// Low-frequency oscillator with one phase and one gliding depth per channel. Symmetry s skews the cycle: its first
// half (rising from -1 to +1 for the sine) takes the fraction s of the period, the second half the rest.
template <typename T> class MultiChannelLfo
{
public:
    enum Waveform
    {
        sine = 0,
        triangle = 1,
        saw = 2,
        square = 3
    };

    // At 44100 Hz this gives floor(44100 × 0.05) = 2205 samples per depth glide, once reset has
    // prepared the smoothers.
    static constexpr double kDepthGlideSeconds = 0.05;

    // A default LFO already has one channel at 44100 Hz, so getNextValue(0) works before any
    // prepare call.
    MultiChannelLfo()
    {
        setFrequency(T(1));
        setWaveform(sine);
        prepare(44100.0, 512, 1);
    }

    // Allocates when the channel count changes; new depth smoothers jump to the last set depth.
    void prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
    {
        sampleRate = newSampleRate;

        if (numChannels != depthSmoothers.size())
        {
            depthSmoothers.clear();
            for (int c = 0; c < numChannels; ++c)
            {
                auto* smoother = depthSmoothers.add(new MultiChannelSmoothedValue<T>());
                // A new smoother holds a single channel, which -1 reaches; setting current as well
                // as target starts it at the stored depth instead of gliding up from zero.
                smoother->setCurrentAndTargetValue(depth, -1);
            }
        }

        phases.resize((size_t)juce::jmax(0, numChannels), 0.0);

        // The increment depends on the sample rate, so it is recomputed for the new rate.
        setFrequency(frequency);
    }

    // Makes depth changes glide from now on and sets every channel's phase.
    void reset(double phase)
    {
        // Each smoother keeps one channel; preparing it with the same count snaps it to its target
        // and sets the 50 ms ramp length.
        for (auto* smoother : depthSmoothers)
            smoother->prepare(1, sampleRate, kDepthGlideSeconds);

        for (int c = 0; c < (int)phases.size(); ++c)
            setPhase(phase, c);
    }

    void setFrequency(T hz) noexcept
    {
        frequency = hz;
        // Radians per sample: 1 Hz at 44100 Hz steps about 1.42e-4, so one cycle takes 44100
        // samples.
        phaseIncrement = juce::MathConstants<double>::twoPi * (double)hz / sampleRate;
    }

    void setDepth(T newDepth) noexcept
    {
        depth = newDepth;
        for (auto* smoother : depthSmoothers)
            smoother->setTargetValue(newDepth, -1);
    }

    void setWaveform(int newWaveform) noexcept { waveform = newWaveform; }
    void setSymmetry(T newSymmetry) noexcept { symmetry = newSymmetry; }

    T getFrequency() const noexcept { return frequency; }
    int getWaveform() const noexcept { return waveform; }
    T getSymmetry() const noexcept { return symmetry; }
    T getDepth() const noexcept
    {
        // Reports the target, not the gliding value, of the first smoother; with no channels it
        // reports 1 rather than the stored depth.
        return depthSmoothers.isEmpty() ? T(1) : depthSmoothers.getFirst()->getTargetValue(0);
    }

    void setPhase(double radians, int channel) noexcept
    {
        // Clamped to [0, 2π]; exactly 2π is accepted and wraps on the next step.
        phases[(size_t)channel] = juce::jlimit(0.0, juce::MathConstants<double>::twoPi, radians);
    }

    double getPhase(int channel) const noexcept { return phases[(size_t)channel]; }

    T getNextValue(int channel) noexcept
    {
        const T raw = nextRawValue(phases[(size_t)channel]);
        // Channel must be below the prepared count; this advances that channel's phase and its
        // depth ramp by one sample each.
        return raw * depthSmoothers.getUnchecked(channel)->getNextValue(0);
    }

    void process(juce::dsp::AudioBlock<T> block) noexcept
    {
        const bool knownWaveform = waveform >= sine && waveform <= square;
        const int numSamples = (int)block.getNumSamples();

        for (int c = 0; c < (int)block.getNumChannels(); ++c)
        {
            auto* samples = block.getChannelPointer((size_t)c);

            if (waveform == sine)
                processSine(samples, numSamples, phases[(size_t)c]);
            else if (knownWaveform)
            {
                double& phase = phases[(size_t)c];
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = nextRawValue(phase);
            }

            // Depth multiplies the whole channel after the waveform is written, using smoother c,
            // so the block may not have more channels than were prepared.
            depthSmoothers.getUnchecked(c)->applyGain(samples, numSamples, 0);
        }
    }

private:
    // The phase with the symmetry's skew applied.
    double skewedPhase(double phase) const noexcept
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        const double s = (double)symmetry;
        // Symmetry 0.5 leaves the phase unchanged and skips both divisions.
        if (symmetry == T(0.5))
            return phase;
        // With s = 0.25, phase π/4 lies in the first part and maps to π/2. Phase π lies in the
        // second part and maps to 2π − π/1.5 = 4π/3, so the skewed phase reaches π after a quarter
        // of the cycle.
        return phase < twoPi * s ? phase / (2.0 * s) : twoPi - (twoPi - phase) / (2.0 * (1.0 - s));
    }

    void stepPhase(double& phase) const noexcept
    {
        phase += phaseIncrement;
        // A loop rather than a single subtraction keeps the phase in range even when the increment
        // exceeds 2π, that is, for a frequency above the sample rate.
        while (phase >= juce::MathConstants<double>::twoPi)
            phase -= juce::MathConstants<double>::twoPi;
    }

    // The sine's skewed phases first, then -cos of two at a time (the same values as nextRawValue's, to float
    // rounding).
    void processSine(T* samples, int numSamples, double& phase) const noexcept
    {
        constexpr int kChunk = 64;
        // The aligned pair loads and stores need 16-byte alignment.
        alignas(16) double skewed[kChunk];
        alignas(16) double values[kChunk];

        for (int start = 0; start < numSamples; start += kChunk)
        {
            const int length = juce::jmin(kChunk, numSamples - start);
            for (int i = 0; i < length; ++i)
            {
                skewed[i] = skewedPhase(phase);
                stepPhase(phase);
            }
            // An odd chunk's last pair reads one slot past the data; zeroing that slot keeps the
            // lane defined, and its result is never copied out.
            if (length % 2 != 0)
                skewed[length] = 0.0;

            for (int i = 0; i < length; i += 2)
                _mm_store_pd(values + i, simd::negatedCos(_mm_load_pd(skewed + i)));

            for (int i = 0; i < length; ++i)
                samples[start + i] = (T)values[i];
        }
    }

    // Waveform value at the present phase, then one step of the phase.
    T nextRawValue(double& phase) const noexcept
    {
        constexpr double pi = juce::MathConstants<double>::pi;
        const double q = skewedPhase(phase);

        double raw = 0.0;
        switch (waveform)
        {
            case sine:
                // The negated cosine starts each cycle at −1 and peaks at +1 at skewed phase π.
                raw = -std::cos(q);
                break;
            case triangle:
            {
                // Computed in float. At q = π/2, t = 0.5 and the value is 0; the rising and
                // falling halves meet at +1 at q = π.
                const float t = (float)(q / pi);
                raw = q < pi ? 2.0f * t - 1.0f : 3.0f - 2.0f * t;
                break;
            }
            case saw:
                // Rises linearly from −1 at phase 0 to just under +1 before the wrap.
                raw = q / pi - 1.0;
                break;
            case square:
                // +1 over the first skewed half, so symmetry sets the duty cycle.
                raw = q < pi ? 1.0 : -1.0;
                break;
            default:
                break;
        }

        stepPhase(phase);
        return (T)raw;
    }

    double sampleRate = 44100.0;
    T frequency = T(1);
    T symmetry = T(0.5);
    int waveform = sine;
    double phaseIncrement = juce::MathConstants<double>::twoPi / 44100.0;
    juce::OwnedArray<MultiChannelSmoothedValue<T>> depthSmoothers;
    // The last depth set. New smoothers start from it, while getDepth reads the smoothers instead.
    T depth = T(1);
    std::vector<double> phases;

    JUCE_DECLARE_NON_COPYABLE(MultiChannelLfo)
};
} // namespace orvane
