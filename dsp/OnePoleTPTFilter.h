/*
 * Filters each channel through one trapezoidal integrator with its own state and derives the
 * chosen response from the integrator's lowpass output. setCutoffFrequency and prepare recompute
 * the integrator gain. prepare must run before processing, since the state vector starts empty.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane
{
// First-order filter with a trapezoidal (topology-preserving) integrator: lowpass, highpass or allpass, one state per
// channel.
template <typename T> class OnePoleTPTFilter
{
public:
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        allPass = 2
    };

    // Computes the gain for 1000 Hz at 44100 Hz.
    OnePoleTPTFilter() { update(); }

    void setType(int newType) noexcept { type = newType; }
    int getType() const noexcept { return type; }

    // No clamping: the caller keeps the cutoff below half the sample rate.
    void setCutoffFrequency(T newCutoff) noexcept
    {
        cutoff = newCutoff;
        update();
    }

    T getCutoffFrequency() const noexcept { return cutoff; }

    void prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
    {
        sampleRate = newSampleRate;
        states.resize((size_t)juce::jmax(0, numChannels), T(0));
        update();
        reset();
    }

    // A value equal to a constant input starts the filter settled on it: with s = x, v is 0 and y
    // = x.
    void reset(T value = T(0)) noexcept { std::fill(states.begin(), states.end(), value); }

    void snapToZero() noexcept
    {
        for (auto& s : states)
            if (!(std::abs(s) > kSnapThreshold))
                s = T(0);
    }

    T processSample(int channel, T x) noexcept
    {
        T& s = states[(size_t)channel];
        const T y = tick(x, s);
        return output(type, x, y);
    }

    void process(juce::dsp::AudioBlock<T> block) noexcept
    {
        const int numSamples = (int)block.getNumSamples();

        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            T* samples = block.getChannelPointer(c);
            // The state is copied to a local for the loop; the block may not have more channels
            // than were prepared.
            T s = states[c];

            switch (type)
            {
                case lowPass:
                    processLoop<lowPass>(samples, numSamples, s);
                    break;
                case highPass:
                    processLoop<highPass>(samples, numSamples, s);
                    break;
                case allPass:
                    processLoop<allPass>(samples, numSamples, s);
                    break;
                default:
                    // Any other type outputs zero while the state still follows the input.
                    processLoop<-1>(samples, numSamples, s);
                    break;
            }

            states[c] = s;
        }
    }

private:
    static constexpr T kSnapThreshold = T(1.0e-8);

    // G = g / (1 + g), g = tan(pi fc / fs), evaluated in double precision.
    void update() noexcept
    {
        const double g = std::tan(juce::MathConstants<double>::pi * (double)cutoff / sampleRate);
        // At a cutoff of a quarter of the sample rate, g = tan(π/4) = 1 and G = 0.5.
        integratorGain = (T)(g / (1.0 + g));
    }

    // Returns the lowpass output and advances the state.
    T tick(T x, T& s) const noexcept
    {
        const T v = integratorGain * (x - s);
        const T y = v + s;
        // With G = 0.5, s = 0 and input 1: v = 0.5, y = 0.5 and s becomes 1; on the next sample v
        // = 0 and y = 1, so the step settles in two samples.
        s = y + v;
        return y;
    }

    static T output(int outputType, T x, T lowPassOut) noexcept
    {
        switch (outputType)
        {
            case lowPass:
                return lowPassOut;
            case highPass:
                // Highpass is the input minus the lowpass, and allpass is the lowpass minus the
                // highpass.
                return x - lowPassOut;
            case allPass:
                return T(2) * lowPassOut - x;
            default:
                return T(0);
        }
    }

    template <int outputType> void processLoop(T* samples, int numSamples, T& s) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const T x = samples[i];
            samples[i] = output(outputType, x, tick(x, s));
        }
    }

    T integratorGain = T(0);
    std::vector<T> states;
    double sampleRate = 44100.0;
    int type = lowPass;
    T cutoff = T(1000);
};
} // namespace orvane
