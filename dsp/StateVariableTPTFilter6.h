/*
 * Implements a second-order filter, templated on the sample type, with two integrator states per
 * channel kept in vectors that prepare sizes. The cutoff and resonance setters recompute the
 * tangent gain g and the derived damping and h, which tick uses on every sample. processSample
 * picks its output through a switch on each call. process reads the type once per block, copies
 * each channel's state to locals, runs a loop built for that output and writes the state back. The
 * state vectors are empty until prepare, and neither path checks the channel index.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane
{
// Second-order state-variable filter with trapezoidal integrators (Zavalishin's TPT form) and six outputs: lowpass,
// bandpass, normalised bandpass, highpass, allpass and notch. Two states per channel.
template <typename T> class StateVariableTPTFilter6
{
public:
    enum Type
    {
        lowPass = 0,
        bandPass = 1,
        normalisedBandPass = 2,
        highPass = 3,
        allPass = 4,
        notch = 5
    };

    // Coefficients are valid before prepare, computed from the defaults of 1000 Hz, 44100 Hz and q
    // 1/sqrt(2).
    StateVariableTPTFilter6() { update(); }

    // The type only selects an output, so no coefficient needs recomputing.
    void setType(int newType) noexcept { type = newType; }
    int getType() const noexcept { return type; }

    // No clamping: the caller keeps the cutoff below half the sample rate.
    void setCutoffFrequency(T newCutoff) noexcept
    {
        cutoff = newCutoff;
        update();
    }

    T getCutoffFrequency() const noexcept { return cutoff; }

    // Takes the cutoff of another filter running at the same sample rate, reusing its tangent: filters in cascade that
    // follow one cutoff then compute it once.
    void setCutoffFrequencyFrom(const StateVariableTPTFilter6& other) noexcept
    {
        // The copied g is tan(pi fc / fs) at the other filter's rate, which must match this one;
        // this filter keeps its own q.
        cutoff = other.cutoff;
        g = other.g;
        updateGains();
    }

    void setResonance(T newQ) noexcept
    {
        // damping is 1 / q, so q 0.7071 gives damping 1.414.
        q = newQ;
        update();
    }

    T getResonance() const noexcept { return q; }

    void prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
    {
        sampleRate = newSampleRate;
        // A negative count gives no channels. resize keeps the existing states, but the reset
        // below zeroes every one. The block size is not used.
        const auto count = (size_t)juce::jmax(0, numChannels);
        s1.resize(count, T(0));
        s2.resize(count, T(0));
        update();
        reset();
    }

    void reset(T value = T(0)) noexcept
    {
        // A nonzero value preloads both integrators of every channel with that value.
        std::fill(s1.begin(), s1.end(), value);
        std::fill(s2.begin(), s2.end(), value);
    }

    void snapToZero() noexcept
    {
        for (auto* states : {&s1, &s2})
            for (auto& s : *states)
                if (!(std::abs(s) > kSnapThreshold))
                    s = T(0);
    }

    T processSample(int channel, T x) noexcept
    {
        // Not bounds-checked: channel must be below the count given to prepare.
        const auto c = (size_t)channel;
        T hp, bp, lp;
        tick(x, s1[c], s2[c], hp, bp, lp);
        return output(type, hp, bp, lp);
    }

    void process(juce::dsp::AudioBlock<T> block) noexcept
    {
        const int numSamples = (int)block.getNumSamples();

        // Two channels run in one loop, so that the two recursions overlap instead of waiting on each other.
        if (block.getNumChannels() == 2)
            processChannels<2>(block, 0, numSamples);
        else
            for (size_t c = 0; c < block.getNumChannels(); ++c)
                processChannels<1>(block, c, numSamples);

        // The normalised bandpass is the plain one scaled by R = 1 / Q.
        if (type == normalisedBandPass)
            for (size_t c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::multiply(block.getChannelPointer(c), damping, numSamples);
    }

private:
    static constexpr T kSnapThreshold = T(1.0e-8);

    // g = tan(pi fc / fs), with pi fc formed in the sample type and the tangent taken in double precision.
    void update() noexcept
    {
        const T piCutoff = juce::MathConstants<T>::pi * cutoff;
        g = (T)std::tan((double)piCutoff / sampleRate);
        updateGains();
    }

    void updateGains() noexcept
    {
        damping = T(1) / q;
        gPlusDamping = g + damping;
        // Example: g 1 and q 0.7071 give damping 1.414, gPlusDamping 2.414 and h = 1 / 3.414,
        // about 0.293.
        h = T(1) / (T(1) + g * gPlusDamping);
    }

    void tick(T x, T& state1, T& state2, T& hp, T& bp, T& lp) const noexcept
    {
        hp = h * (x - gPlusDamping * state1 - state2);
        // bp must be formed from the old state1 before that state is overwritten. Each state
        // becomes twice its output minus its old value, which is the trapezoidal integrator
        // update.
        bp = g * hp + state1;
        state1 = g * hp + bp;
        lp = g * bp + state2;
        state2 = g * bp + lp;
    }

    T output(int outputType, T hp, T bp, T lp) const noexcept
    {
        // Because h makes hp + damping bp + lp equal the input, notch is input - damping bp and
        // allPass is input - 2 damping bp; unknown types give 0.
        switch (outputType)
        {
            case lowPass:
                return lp;
            case bandPass:
                return bp;
            case normalisedBandPass:
                return damping * bp;
            case highPass:
                return hp;
            case allPass:
                return hp - damping * bp + lp;
            case notch:
                return hp + lp;
            default:
                return T(0);
        }
    }

    template <int numChannels> void processChannels(juce::dsp::AudioBlock<T>& block, size_t first, int numSamples)
    {
        // Stack copies keep the loop off the member vectors. first is the channel where the copies
        // start.
        T* samples[(size_t)numChannels];
        T state1[(size_t)numChannels], state2[(size_t)numChannels];
        for (size_t c = 0; c < (size_t)numChannels; ++c)
        {
            samples[c] = block.getChannelPointer(first + c);
            state1[c] = s1[first + c];
            state2[c] = s2[first + c];
        }

        switch (type)
        {
            case lowPass:
                processLoop<lowPass, numChannels>(samples, numSamples, state1, state2);
                break;
            case bandPass:
            // normalisedBandPass runs the plain band-pass loop, and process scales the result by
            // damping afterwards.
            case normalisedBandPass:
                processLoop<bandPass, numChannels>(samples, numSamples, state1, state2);
                break;
            case highPass:
                processLoop<highPass, numChannels>(samples, numSamples, state1, state2);
                break;
            case allPass:
                processLoop<allPass, numChannels>(samples, numSamples, state1, state2);
                break;
            case notch:
                processLoop<notch, numChannels>(samples, numSamples, state1, state2);
                break;
            default:
                // Unknown types still advance the states but write zeros.
                processLoop<-1, numChannels>(samples, numSamples, state1, state2);
                break;
        }

        for (size_t c = 0; c < (size_t)numChannels; ++c)
        {
            s1[first + c] = state1[c];
            s2[first + c] = state2[c];
        }
    }

    template <int outputType, int numChannels>
    void processLoop(T* const* samples, int numSamples, T* state1, T* state2) const noexcept
    {
        // Samples are the outer loop and channels the inner one, so the recursions of the channels
        // interleave; output receives a type fixed for each instantiation.
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                T hp, bp, lp;
                tick(samples[c][i], state1[c], state2[c], hp, bp, lp);
                samples[c][i] = output(outputType, hp, bp, lp);
            }
        }
    }

    T g = T(0);
    T h = T(0);
    T damping = T(0);
    T gPlusDamping = T(0);
    std::vector<T> s1, s2;
    double sampleRate = 44100.0;
    int type = lowPass;
    T cutoff = T(1000);
    // 1/sqrt(2) is the Butterworth value, which gives no peak at the cutoff.
    T q = T(0.7071067811865476);
};
} // namespace orvane
