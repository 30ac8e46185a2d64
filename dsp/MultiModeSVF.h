/*
 * Filters each channel sample by sample through a two-integrator loop and mixes its highpass,
 * bandpass and lowpass outputs with three weights. update turns the mode, cutoff, Q and gain, or a
 * set of biquad coefficients, into the loop constants g, k and h and into new weight targets. The
 * weights are MultiChannelSmoothedValue ramps, so a mode change crossfades while the loop
 * constants switch at once. prepare sizes the two per-channel states and calls reset, which zeroes
 * them and gives the weight ramps their length; without reset the weights jump. process picks a
 * loop by saturation type and by whether any weight is still ramping.
 */
#pragma once

#include "dsp/MultiChannelSmoothedValue.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane
{
// TPT state-variable filter whose output is a weighted sum wL*LP + wB*BP + wH*HP. Each of the nine modes is a choice
// of weights, integrator gain g and damping k; the weights glide over 50 ms, g and k switch at once. The integrator
// states can be saturated (tanh or arctangent), and a digital biquad can be run in the same structure.
template <typename T> class MultiModeSVF
{
public:
    enum Mode
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2,
        bell = 3,
        lowShelf = 4,
        highShelf = 5,
        notch = 6,
        allPass = 7,
        tilt = 8
    };

    enum Saturation
    {
        noSaturation = 0,
        tanhSaturation = 1,
        arctanSaturation = 2
    };

    // At 48000 Hz the weights reach a new target over floor(48000 × 0.05) = 2400 samples.
    static constexpr double kWeightGlideSeconds = 0.05;

    // Computes the default lowpass constants (1000 Hz, Q 1/√2) with one channel of state, so
    // processing works at 44100 Hz before prepare.
    MultiModeSVF() { update(); }

    void setMode(int newMode) noexcept { setModeParameter(mode, newMode); }
    void setCutoffFrequency(T newCutoff) noexcept { setModeParameter(cutoff, newCutoff); }
    void setResonance(T newQ) noexcept { setModeParameter(q, newQ); }
    void setGain(T newGain) noexcept { setModeParameter(gain, newGain); }

    // Sets every parameter and leaves biquad mode, then runs update once rather than once per
    // field.
    void setParameters(int newMode, int newSaturation, T newCutoff, T newQ, T newGain) noexcept
    {
        mode = newMode;
        saturation = newSaturation;
        cutoff = newCutoff;
        q = newQ;
        gain = newGain;
        biquadMode = false;
        update();
    }

    // Runs H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) until a mode parameter is set again.
    void setBiquad(T b0, T b1, T b2, T a1, T a2) noexcept
    {
        biquadMode = true;
        biquad = {b0, b1, b2, a1, a2};
        update();
    }

    // No update is needed: saturation changes only which tick runs, not the constants.
    void setSaturation(int newSaturation) noexcept { saturation = newSaturation; }

    int getMode() const noexcept { return mode; }
    T getCutoffFrequency() const noexcept { return cutoff; }
    T getResonance() const noexcept { return q; }
    T getGain() const noexcept { return gain; }
    int getSaturation() const noexcept { return saturation; }

    void prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
    {
        sampleRate = newSampleRate;
        const auto count = (size_t)juce::jmax(0, numChannels);
        s1.resize(count, T(0));
        s2.resize(count, T(0));
        // update runs first because g depends on the sample rate; reset then snaps the weights to
        // their new targets.
        update();
        reset();
    }

    // Zeroes the states and puts every weight at its target at once.
    void reset()
    {
        std::fill(s1.begin(), s1.end(), T(0));
        std::fill(s2.begin(), s2.end(), T(0));

        // Preparing each weight smoother with the state count resizes it to match and cancels any
        // ramp.
        for (auto* weight : {&lowPassWeight, &bandPassWeight, &highPassWeight})
            weight->prepare((int)s1.size(), sampleRate, kWeightGlideSeconds);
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
        // Each call advances this channel's three weight ramps by one sample; channel must be
        // below the prepared count.
        const Weights w{lowPassWeight.getNextValue(channel), bandPassWeight.getNextValue(channel),
                        highPassWeight.getNextValue(channel)};
        const auto c = (size_t)channel;

        switch (saturation)
        {
            case tanhSaturation:
                return tick<tanhSaturation>(x, s1[c], s2[c], w);
            case arctanSaturation:
                return tick<arctanSaturation>(x, s1[c], s2[c], w);
            default:
                return tick<noSaturation>(x, s1[c], s2[c], w);
        }
    }

    void process(juce::dsp::AudioBlock<T> block) noexcept
    {
        const int numSamples = (int)block.getNumSamples();

        // Two channels with settled weights and no saturation run in one loop, so that the two recursions overlap
        // instead of waiting on each other.
        if (block.getNumChannels() == 2 && saturation == noSaturation && !isSmoothing(0) && !isSmoothing(1))
        {
            processStereo(block.getChannelPointer(0), block.getChannelPointer(1), numSamples);
            return;
        }

        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            const int channel = (int)c;
            // Decided once per block; a ramp that ends partway is still stepped per sample and
            // then yields its target.
            const bool smoothing = isSmoothing(channel);
            T* samples = block.getChannelPointer(c);

            switch (saturation)
            {
                case tanhSaturation:
                    processChannel<tanhSaturation>(samples, numSamples, channel, smoothing);
                    break;
                case arctanSaturation:
                    processChannel<arctanSaturation>(samples, numSamples, channel, smoothing);
                    break;
                default:
                    processChannel<noSaturation>(samples, numSamples, channel, smoothing);
                    break;
            }
        }
    }

private:
    static constexpr T kSnapThreshold = T(1.0e-8);

    struct Weights
    {
        T lowPass, bandPass, highPass;
    };

    struct Biquad
    {
        T b0, b1, b2, a1, a2;
    };

    template <typename Value> void setModeParameter(Value& field, Value value) noexcept
    {
        biquadMode = false;
        field = value;
        update();
    }

    void update() noexcept
    {
        // Both paths set g, k and h themselves; gPlusK is derived afterwards from whichever path
        // ran.
        const Weights w = biquadMode ? mapBiquad() : computeModeCoefficients();
        lowPassWeight.setTargetValue(w.lowPass, -1);
        bandPassWeight.setTargetValue(w.bandPass, -1);
        highPassWeight.setTargetValue(w.highPass, -1);
        // Cached because tick needs g + k on every sample.
        gPlusK = g + k;
    }

    // Sets g, k and h for the mode and returns its weights.
    Weights computeModeCoefficients() noexcept
    {
        const T piCutoff = juce::MathConstants<T>::pi * cutoff;
        // Prewarped integrator gain, computed in double: 1000 Hz at 44100 Hz gives tan(0.0712) ≈
        // 0.0714.
        const T t = (T)std::tan((double)piCutoff / sampleRate);
        const T root = std::sqrt(gain);
        // a is the square root of the linear gain, so a² = gain; a NaN root fails the comparison
        // and a becomes 0.
        const T a = root > T(0) ? root : T(0);
        const T a2 = a * a;

        g = t;
        // Damping is 1/Q: Q 0.7071 gives k ≈ 1.414.
        k = T(1) / q;
        Weights w{T(1), T(0), T(0)};

        switch (mode)
        {
            case bandPass:
                // The weight k normalises the bandpass to unity gain at the centre frequency.
                w = {T(0), k, T(0)};
                break;
            case highPass:
                w = {T(0), T(0), T(1)};
                break;
            case bell:
                k = T(1) / (a * q);
                // Because lp + k·bp + hp always equals the input, these weights give x + (a² −
                // 1)·k·bp. At the centre k·bp equals x, so the gain there is a²: gain 4 gives 4×
                // at the centre.
                w = {T(1), a2 * k, T(1)};
                break;
            case lowShelf:
                // Scaling g by 1/√a moves the shelf's transition; DC is scaled by a² and the top
                // by 1.
                g = t / std::sqrt(a);
                w = {a2, a * k, T(1)};
                break;
            case highShelf:
                g = t * std::sqrt(a);
                // Mirror of the low shelf: the top is scaled by a² and DC by 1.
                w = {T(1), a * k, a2};
                break;
            case notch:
                // lp + hp equals x − k·bp, which is zero at the centre frequency.
                w = {T(1), T(0), T(1)};
                break;
            case allPass:
                // The output is x − 2k·bp: unity magnitude everywhere, with only the phase
                // turning.
                w = {T(1), -k, T(1)};
                break;
            case tilt:
                g = t * a;
                // DC is scaled by 1/gain and the top by gain; gain 4 gives about −12 dB below the
                // cutoff and +12 dB above it.
                w = {T(1) / a2, k, a2};
                break;
            case lowPass:
            default:
                break;
        }

        // h resolves the loop's instantaneous feedback, so each sample is solved directly without
        // iteration.
        h = T(1) / (T(1) + k * g + g * g);
        return w;
    }

    // Matches the biquad's responses at 0 Hz (P = 1 + a1 + a2) and at Nyquist (M = 1 - a1 + a2); a biquad whose poles
    // give P and M opposite signs has no SVF equivalent and leaves a frozen lowpass.
    Weights mapBiquad() noexcept
    {
        const auto& bq = biquad;
        const T p = T(1) + bq.a1 + bq.a2;
        const T m = T(1) - bq.a1 + bq.a2;

        // Example: b0 = 1 with the rest 0 gives p = m = 1, g = 1, k = 2, h = 0.25 and weights (1,
        // 2, 1). Since lp + 2·bp + hp equals the input, the output is x unchanged.
        if (p > T(0) && m > T(0))
        {
            const T rootP = std::sqrt(p), rootM = std::sqrt(m);
            const T s = rootP * rootM;
            g = rootP / rootM;
            k = T(2) * (T(1) - bq.a2) / s;
            h = T(1) / (T(1) + k * g + g * g);
            return {(bq.b0 + bq.b1 + bq.b2) / p, T(2) * (bq.b0 - bq.b2) / s, (bq.b0 - bq.b1 + bq.b2) / m};
        }

        // Both negative: the same fit, with p and m negated under the roots and the signs of k and
        // the bandpass weight flipped.
        if (p <= T(0) && m <= T(0))
        {
            const T rootP = std::sqrt(-p), rootM = std::sqrt(-m);
            const T s = rootP * rootM;
            g = rootP / rootM;
            k = T(2) * (bq.a2 - T(1)) / s;
            h = T(1) / (T(1) + k * g + g * g);
            return {(bq.b0 + bq.b1 + bq.b2) / p, T(-2) * (bq.b0 - bq.b2) / s, (bq.b0 - bq.b1 + bq.b2) / m};
        }

        g = T(0);
        k = T(1);
        h = T(1);
        return {T(1), T(0), T(0)};
    }

    template <int saturationType> static T saturate(T u) noexcept
    {
        // Both curves have slope 1 at zero and limit at ±1; the arctangent is scaled by π/2 so
        // that its slope at zero matches.
        if constexpr (saturationType == tanhSaturation)
            return std::tanh(u);
        else if constexpr (saturationType == arctanSaturation)
            return std::atan(juce::MathConstants<T>::halfPi * u) / juce::MathConstants<T>::halfPi;
        else
            return u;
    }

    template <int saturationType> T tick(T x, T& state1, T& state2, const Weights& w) const noexcept
    {
        // Solves for the highpass from the input and both states; two trapezoidal integrators then
        // give bp and lp.
        const T hp = h * (x - gPlusK * state1 - state2);
        const T bp = state1 + g * hp;
        const T lp = state2 + g * bp;
        // The states are saturated after each update, so saturation acts inside the loop rather
        // than on the output directly.
        state1 = saturate<saturationType>(g * hp + bp);
        state2 = saturate<saturationType>(g * bp + lp);
        return w.highPass * hp + w.lowPass * lp + w.bandPass * bp;
    }

    bool isSmoothing(int channel) const noexcept
    {
        return lowPassWeight.isSmoothing(channel) || bandPassWeight.isSmoothing(channel) ||
               highPassWeight.isSmoothing(channel);
    }

    void processStereo(T* left, T* right, int numSamples) noexcept
    {
        // Weights are read once, which holds only because process checked that both channels have
        // settled.
        const Weights wL{lowPassWeight.getNextValue(0), bandPassWeight.getNextValue(0), highPassWeight.getNextValue(0)};
        const Weights wR{lowPassWeight.getNextValue(1), bandPassWeight.getNextValue(1), highPassWeight.getNextValue(1)};
        // The states live in locals for the loop and are written back once at the end.
        T l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = tick<noSaturation>(left[i], l1, l2, wL);
            right[i] = tick<noSaturation>(right[i], r1, r2, wR);
        }

        s1[0] = l1;
        s2[0] = l2;
        s1[1] = r1;
        s2[1] = r2;
    }

    template <int saturationType> void processChannel(T* samples, int numSamples, int channel, bool smoothing) noexcept
    {
        T state1 = s1[(size_t)channel], state2 = s2[(size_t)channel];

        if (smoothing)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const Weights w{lowPassWeight.getNextValue(channel), bandPassWeight.getNextValue(channel),
                                highPassWeight.getNextValue(channel)};
                samples[i] = tick<saturationType>(samples[i], state1, state2, w);
            }
        }
        else
        {
            // Settled weights: one read returns the targets without advancing any ramp.
            const Weights w{lowPassWeight.getNextValue(channel), bandPassWeight.getNextValue(channel),
                            highPassWeight.getNextValue(channel)};
            for (int i = 0; i < numSamples; ++i)
                samples[i] = tick<saturationType>(samples[i], state1, state2, w);
        }

        s1[(size_t)channel] = state1;
        s2[(size_t)channel] = state2;
    }

    T g = T(0);
    T k = T(0);
    T gPlusK = T(0);
    T h = T(0);
    // One channel of state by default, matching the weight smoothers' single channel before
    // prepare.
    std::vector<T> s1{T(0)}, s2{T(0)};
    MultiChannelSmoothedValue<T> lowPassWeight, bandPassWeight, highPassWeight;
    // Identity coefficients until setBiquad is called.
    Biquad biquad{T(1), T(0), T(0), T(0), T(0)};
    double sampleRate = 44100.0;
    int mode = lowPass;
    T cutoff = T(1000);
    // 1/√2, the maximally flat lowpass setting.
    T q = T(0.7071067811865476);
    T gain = T(1);
    int saturation = noSaturation;
    bool biquadMode = false;
};
} // namespace orvane
