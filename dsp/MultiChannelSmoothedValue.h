/*
 * Ramps a value linearly toward a target over rampLength samples, separately for each channel, and
 * applies it as a gain to raw buffers, audio blocks or audio buffers. setTargetValue starts a ramp
 * from the current value, and getNextValue advances it one sample. While a ramp runs, the
 * applyGain variants use a per-sample loop; once it has settled they use a single vector multiply
 * by the target. prepare sets the ramp length from the sample rate; before that the length is 0
 * and every target is reached at once. With invert set, the gain divides instead of multiplying.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane
{
// Linear smoother with one independent ramp per channel; channel -1 addresses every channel. Unlike LinearRamp the
// last step is not snapped: once a ramp has run out the target is returned while current keeps the sum of the steps.
template <typename T> class MultiChannelSmoothedValue
{
public:
    // Starts with one channel at 0, so a single-channel user can skip prepare.
    MultiChannelSmoothedValue()
        : current(1, T(0))
        , target(1, T(0))
        , step(1, T(0))
        , countdown(1, 0)
    {
    }

    // Allocates when the channel count changes; every ramp ends at its target.
    void prepare(int numChannels, double sampleRate, double rampSeconds)
    {
        // A whole number of samples: 48000 Hz × 0.05 s gives 2400. A length of 0 makes every later
        // target jump.
        rampLength = static_cast<std::int32_t>(std::floor(sampleRate * rampSeconds));

        if (numChannels == getNumChannels())
        {
            for (int c = 0; c < numChannels; ++c)
            {
                // With the same channel count, ramps in progress are cut short so each channel
                // rests at its target.
                current[(size_t)c] = target[(size_t)c];
                countdown[(size_t)c] = 0;
            }
            return;
        }

        // On resize, channel 0's target is copied into every channel, including the ones kept, so
        // all channels start equal and settled; with no channels before, they start at 0.
        const T firstTarget = target.empty() ? T(0) : target.front();
        const auto count = (size_t)juce::jmax(0, numChannels);
        current.resize(count, T(0));
        target.resize(count, T(0));
        step.resize(count, T(0));
        countdown.resize(count, 0);

        std::fill(target.begin(), target.end(), firstTarget);
        std::fill(current.begin(), current.end(), firstTarget);
        std::fill(countdown.begin(), countdown.end(), 0);
    }

    void setTargetValue(T value, int channel)
    {
        // A negative channel addresses all channels, and each starts its own ramp from its own
        // current value.
        if (channel < 0)
        {
            for (int c = 0; c < getNumChannels(); ++c)
                setTargetOfChannel(value, (size_t)c);
        }
        else
        {
            setTargetOfChannel(value, (size_t)channel);
        }
    }

    void setCurrentAndTargetValue(T value, int channel)
    {
        forEachChannel(channel,
                       [this, value](size_t c)
                       {
                           // Jumps with no ramp. step is left as it is, but it goes unused until
                           // the next target because countdown is 0.
                           current[c] = target[c] = value;
                           countdown[c] = 0;
                       });
    }

    void setInvertGain(bool shouldInvert) noexcept { invert = shouldInvert; }

    T getNextValue(int channel) noexcept
    {
        const auto c = (size_t)channel;
        // While the countdown runs, current grows by one step per call: current 0, target 1 and a
        // ramp of 4 give 0.25, 0.5, 0.75, 1.0. Afterwards the target is returned exactly, even if
        // float summing left current slightly off.
        if (countdown[c] > 0)
        {
            --countdown[c];
            current[c] += step[c];
            return current[c];
        }
        return target[c];
    }

    bool isSmoothing(int channel) const noexcept
    {
        // Channel −1 asks whether any channel is still ramping.
        if (channel >= 0)
            return countdown[(size_t)channel] > 0;

        for (auto steps : countdown)
            if (steps > 0)
                return true;
        return false;
    }

    T getTargetValue(int channel) const noexcept { return target[(size_t)channel]; }
    T getCurrentValue(int channel) const noexcept { return current[(size_t)channel]; }
    int getNumChannels() const noexcept { return (int)countdown.size(); }

    void skip(int numSamples, int channel) noexcept
    {
        forEachChannel(channel,
                       [this, numSamples](size_t c)
                       {
                           // A skip at least as long as the remaining ramp lands exactly on the
                           // target, which per-sample stepping does not guarantee.
                           if (countdown[c] <= numSamples)
                           {
                               current[c] = target[c];
                               countdown[c] = 0;
                           }
                           else
                           {
                               // Otherwise advances numSamples steps with a single multiply.
                               current[c] += step[c] * (T)numSamples;
                               countdown[c] -= numSamples;
                           }
                       });
    }

    // In place; channel must be a real index.
    void applyGain(T* buffer, int numSamples, int channel) noexcept { applyGain(buffer, buffer, numSamples, channel); }

    void applyGain(T* destination, const T* source, int numSamples, int channel) noexcept
    {
        // While ramping, each sample pulls its own value. If the ramp ends partway through the
        // buffer, the remaining samples get the target.
        if (isSmoothing(channel))
        {
            if (invert)
                for (int i = 0; i < numSamples; ++i)
                    destination[i] = source[i] / getNextValue(channel);
            else
                for (int i = 0; i < numSamples; ++i)
                    destination[i] = source[i] * getNextValue(channel);
            return;
        }

        // Settled: one constant gain, either the target or its reciprocal.
        juce::FloatVectorOperations::multiply(destination, source, staticGain(channel), numSamples);
    }

    // A one-channel smoother serves every channel of a wider block; otherwise ramp c drives block channel c and block
    // channels beyond the smoother's count are left alone.
    void applyGain(juce::dsp::AudioBlock<T> block) noexcept
    {
        const int blockChannels = (int)block.getNumChannels();
        const int numSamples = (int)block.getNumSamples();

        // One ramp shared across channels. Its value is taken once per sample and applied to every
        // channel, so the ramp advances numSamples steps, not numSamples per channel.
        if (getNumChannels() == 1 && blockChannels > 1)
        {
            if (isSmoothing(0))
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const T value = getNextValue(0);
                    const T gain = invert ? T(1) / value : value;
                    for (int c = 0; c < blockChannels; ++c)
                        block.getChannelPointer((size_t)c)[i] *= gain;
                }
            }
            else
            {
                const T gain = staticGain(0);
                for (int c = 0; c < blockChannels; ++c)
                    juce::FloatVectorOperations::multiply(block.getChannelPointer((size_t)c), gain, numSamples);
            }
            return;
        }

        // Only channels present on both sides are processed; a one-channel block with a
        // one-channel smoother also takes this path.
        const int channels = juce::jmin(blockChannels, getNumChannels());
        for (int c = 0; c < channels; ++c)
            applyGain(block.getChannelPointer((size_t)c), numSamples, c);
    }

    void applyGain(juce::AudioBuffer<T>& buffer, int numSamples) noexcept
    {
        const int bufferChannels = buffer.getNumChannels();

        if (getNumChannels() == 1 && bufferChannels > 1)
        {
            if (isSmoothing(0))
            {
                for (int c = 0; c < bufferChannels; ++c)
                    buffer.getWritePointer(c);

                auto* const* channelPointers = buffer.getArrayOfWritePointers();
                for (int i = 0; i < numSamples; ++i)
                {
                    const T value = getNextValue(0);
                    const T gain = invert ? T(1) / value : value;
                    for (int c = 0; c < bufferChannels; ++c)
                        channelPointers[c][i] *= gain;
                }
            }
            else
            {
                const T gain = staticGain(0);
                for (int c = 0; c < bufferChannels; ++c)
                    buffer.applyGain(c, 0, numSamples, gain);
            }
            return;
        }

        // Same rule as the block version: buffer channels beyond the smoother's count are left
        // unscaled.
        const int channels = juce::jmin(bufferChannels, getNumChannels());
        for (int c = 0; c < channels; ++c)
            applyGain(buffer.getWritePointer(c), numSamples, c);
    }

private:
    void setTargetOfChannel(T value, size_t c) noexcept
    {
        // An unchanged target leaves a ramp in progress running instead of restarting its
        // countdown.
        if (value == target[c]) // NaN compares unequal and starts a ramp
            return;

        target[c] = value;
        countdown[c] = rampLength;

        // The new ramp starts wherever current is now, so retargeting mid-ramp stays continuous:
        // current 0.5, new target 0 and a ramp of 4 give a step of −0.125.
        if (rampLength > 0)
            step[c] = (value - current[c]) / (T)rampLength;
        else
            current[c] = value;
    }

    template <typename Function> void forEachChannel(int channel, Function&& function)
    {
        if (channel >= 0)
        {
            function((size_t)channel);
            return;
        }

        for (size_t c = 0; c < countdown.size(); ++c)
            function(c);
    }

    T staticGain(int channel) const noexcept
    {
        // Reads the target, so it matches the output only when no ramp is running.
        const T value = target[(size_t)channel];
        return invert ? T(1) / value : value;
    }

    std::vector<T> current, target, step;
    std::vector<std::int32_t> countdown;
    // Ramp length in samples, shared by all channels.
    std::int32_t rampLength = 0;
    bool invert = false;
};
} // namespace orvane
