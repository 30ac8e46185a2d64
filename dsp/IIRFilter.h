/*
 * Runs one IIR recursion per channel, all sharing one coefficient set. The set comes either from
 * design, which maps type, frequency, Q and gain to a factory call at the current sample rate, or
 * from setCoefficients. Both paths end in installCoefficients, which copies the numerator and
 * denominator and resizes every channel's state to the new order. A pending change is applied at
 * the start of the next processSample or process call. Until prepare has run, processSample
 * returns zero and process leaves the block untouched.
 */
#pragma once

#include "dsp/IIRCoefficients.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

namespace orvane
{
// Multichannel IIR filter of any order in transposed direct form II. Its coefficients are either designed from a type,
// frequency, Q and gain (lazily, before the next sample after a change) or installed explicitly with setCoefficients,
// which then stay in force until a design parameter is set again.
template <typename T> class IIRFilter
{
public:
    enum Type
    {
        firstOrderLowPass = 0,
        firstOrderHighPass = 1,
        firstOrderAllPass = 2,
        lowPass = 3,
        bandPass = 4,
        highPass = 5,
        allPass = 6,
        notch = 7,
        peak = 8,
        lowShelf = 9,
        highShelf = 10,
        tilt = 11
    };

    // Reserving the order that the inline coefficient storage holds lets later installs and state
    // resizes up to that order reuse this capacity instead of allocating.
    IIRFilter()
    {
        numerator.reserve(kReservedOrder + 1);
        denominator.reserve(kReservedOrder);
    }

    // Each setter only records the value and marks the set stale, so several can change in a row
    // and design runs once; any of them also ends a set installed with setCoefficients.
    void setType(int newType) noexcept { setDesign(type, newType); }
    void setFrequency(T newFrequency) noexcept { setDesign(frequency, newFrequency); }
    void setQ(T newQ) noexcept { setDesign(q, newQ); }
    void setGain(T newGain) noexcept { setDesign(gain, newGain); }

    int getType() const noexcept { return type; }
    T getFrequency() const noexcept { return frequency; }
    T getQ() const noexcept { return q; }
    T getGain() const noexcept { return gain; }
    // The leading denominator coefficient is not stored, so the order is the denominator length
    // and the numerator holds one more entry.
    int getFilterOrder() const noexcept { return (int)denominator.size(); }

    // Installs the set at once; the states keep the entries both orders share. Allocation-free up to third order
    // once prepared.
    void setCoefficients(const IIRCoefficients<T>& coefficients)
    {
        installCoefficients(coefficients);
        fixed = true;
        dirty = true;
    }

    void prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
    {
        sampleRate = newSampleRate;
        // The design must come before the state resize below, so that newly added channels get the
        // new order.
        updateCoefficients();

        // Only a change of channel count rebuilds the list; existing states already match the
        // order, because installCoefficients resized them.
        if ((size_t)numChannels != states.size())
        {
            // A negative channel count leaves no channels.
            states.resize((size_t)juce::jmax(0, numChannels));
            for (auto& state : states)
            {
                state.reserve(kReservedOrder);
                state.resize(denominator.size(), T(0));
            }
        }

        // Every state starts from zero after prepare, whether or not the channel count changed.
        reset(T(0));
        prepared = true;
    }

    // With a nonzero value, the first output of each channel is b[0]·x + value.
    void reset(T value = T(0)) noexcept
    {
        for (auto& state : states)
            std::fill(state.begin(), state.end(), value);
    }

    // The channel index must be below the count given to prepare.
    T processSample(int channel, T x) noexcept
    {
        if (!prepared)
            return T(0);
        if (dirty)
            updateCoefficients();

        const int order = getFilterOrder();
        // With no denominator entries the call returns zero, whatever the input.
        if (order == 0)
            return T(0);

        return tick(x, states[(size_t)channel].data(), order);
    }

    void process(juce::dsp::AudioBlock<T> block) noexcept
    {
        if (!prepared)
            return;
        if (dirty)
            updateCoefficients();

        const int order = getFilterOrder();
        const int numSamples = (int)block.getNumSamples();
        // The block must have no more channels than prepare was given, because states is indexed
        // by block channel.
        const auto numChannels = block.getNumChannels();

        // With order zero the block is left as it came in.
        if (order == 0)
            return;

        // Two channels run in one loop, so that the two recursions overlap instead of waiting on each other.
        if (numChannels == 2 && order <= 3)
        {
            T* const channels[] = {block.getChannelPointer(0), block.getChannelPointer(1)};
            T* const channelStates[] = {states[0].data(), states[1].data()};
            // Here order is 1 to 3, so the default branch is third order.
            switch (order)
            {
                case 1:
                    processChannels<1, 2>(channels, numSamples, channelStates);
                    return;
                case 2:
                    processChannels<2, 2>(channels, numSamples, channelStates);
                    return;
                default:
                    processChannels<3, 2>(channels, numSamples, channelStates);
                    return;
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            T* const channel[] = {block.getChannelPointer(c)};
            T* const channelState[] = {states[c].data()};

            switch (order)
            {
                case 1:
                    processChannels<1, 1>(channel, numSamples, channelState);
                    break;
                case 2:
                    processChannels<2, 1>(channel, numSamples, channelState);
                    break;
                case 3:
                    processChannels<3, 1>(channel, numSamples, channelState);
                    break;
                // Orders above three fall back to tick, one sample at a time.
                default:
                    for (int i = 0; i < numSamples; ++i)
                        channel[0][i] = tick(channel[0][i], channelState[0], order);
                    break;
            }
        }
    }

private:
    static constexpr size_t kReservedOrder = (size_t)IIRCoefficients<T>::kInlineOrder;

    template <typename Value> void setDesign(Value& field, Value value) noexcept
    {
        field = value;
        fixed = false;
        dirty = true;
    }

    // Clears dirty first; while a set from setCoefficients is in force, nothing is replaced.
    void updateCoefficients() noexcept
    {
        dirty = false;
        if (!fixed)
            installCoefficients(design());
    }

    IIRCoefficients<T> design() const noexcept
    {
        using C = IIRCoefficients<T>;
        switch (type)
        {
            case firstOrderLowPass:
                return C::makeFirstOrderLowPass(sampleRate, frequency);
            case firstOrderHighPass:
                return C::makeFirstOrderHighPass(sampleRate, frequency);
            case firstOrderAllPass:
                return C::makeFirstOrderAllPass(sampleRate, frequency);
            case lowPass:
                return C::makeLowPass(sampleRate, frequency, q);
            case bandPass:
                return C::makeBandPass(sampleRate, frequency, q);
            case highPass:
                return C::makeHighPass(sampleRate, frequency, q);
            case allPass:
                return C::makeAllPass(sampleRate, frequency, q);
            case notch:
                return C::makeNotch(sampleRate, frequency, q);
            case peak:
                return C::makePeakFilter(sampleRate, frequency, q, gain);
            case lowShelf:
                return C::makeLowShelf(sampleRate, frequency, q, gain);
            case highShelf:
                return C::makeHighShelf(sampleRate, frequency, q, gain);
            case tilt:
                return C::makeTilt(sampleRate, frequency, q, gain);
            default:
                // Type numbers outside the enum yield a default-constructed set.
                return C();
        }
    }

    // Copies order + 1 numerator and order denominator entries. The resize keeps each state's
    // leading entries and zero-fills added ones, so the recursion carries on across an order
    // change rather than restarting.
    void installCoefficients(const IIRCoefficients<T>& coefficients)
    {
        const int order = coefficients.getFilterOrder();
        numerator.assign(coefficients.getNumerator(), coefficients.getNumerator() + order + 1);
        denominator.assign(coefficients.getDenominator(), coefficients.getDenominator() + order);

        for (auto& state : states)
            state.resize((size_t)order, T(0));
    }

    // One step of the recursion; denominator[i] is the coefficient of z^-(i + 1).
    T tick(T x, T* s, int order) const noexcept
    {
        const T* b = numerator.data();
        const T* a = denominator.data();
        // With order 1, b = {0.5, 0.5}, a = {-0.5} and s = {0}: x = 1 gives y = 0.5 and s = 0.5 +
        // 0.25 = 0.75; then x = 0 gives y = 0.75 and s = 0.375.
        const T y = b[0] * x + s[0];
        for (int i = 0; i < order - 1; ++i)
            s[i] = b[i + 1] * x - a[i] * y + s[i + 1];
        // The last state entry has no later entry to add.
        s[order - 1] = b[order] * x - a[order - 1] * y;
        return y;
    }

    // Transposed direct form II of a fixed order over numChannels channels side by side, each as tick computes it.
    template <int order, int numChannels>
    void processChannels(T* const* channels, int numSamples, T* const* channelStates) const noexcept
    {
        // Coefficients and states go into fixed-size local arrays, so the inner loops do not touch
        // the vectors. The states are written back at the end, so the next block continues where
        // this one stopped.
        T b[(size_t)order + 1], a[(size_t)order], s[(size_t)numChannels][(size_t)order];
        std::copy_n(numerator.data(), order + 1, b);
        std::copy_n(denominator.data(), order, a);
        for (int c = 0; c < numChannels; ++c)
            std::copy_n(channelStates[c], order, s[c]);

        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const T x = channels[c][i];
                const T y = b[0] * x + s[c][0];
                for (int k = 0; k < order - 1; ++k)
                    s[c][k] = b[k + 1] * x - a[k] * y + s[c][k + 1];
                s[c][order - 1] = b[order] * x - a[order - 1] * y;
                channels[c][i] = y;
            }
        }

        for (int c = 0; c < numChannels; ++c)
            std::copy_n(s[c], order, channelStates[c]);
    }

    double sampleRate = 44100.0;
    bool prepared = false;
    // Set by every design setter and by setCoefficients; only updateCoefficients clears it.
    bool dirty = true;
    int type = lowPass;
    T frequency = T(1000);
    T q = T(0.7071067811865476);
    T gain = T(1);
    // True while a set from setCoefficients is in force; updateCoefficients then skips design.
    bool fixed = false;
    std::vector<T> denominator;
    std::vector<T> numerator;
    // One transposed-form state per channel, each as long as the filter order.
    std::vector<std::vector<T>> states;

    JUCE_DECLARE_NON_COPYABLE(IIRFilter)
};
} // namespace orvane
