/*
 * Delays each channel by a length recomputed every sample from the stage count and the clock
 * frequency, then shapes the read-out in order: the first stage filter, a sample-and-hold blended
 * in by holdMix, the remaining stage filters, an optional low shelf and an atan soft clip. prepare
 * sizes the delay and the per-channel hold state, then ends in reset. reset does nothing until
 * prepare has run with at least one channel.
 */
#include "engine/BbdLine.h"

#include "engine/BbdLineLaw.h"

#include <algorithm>
#include <cmath>

using namespace bbd;

BbdLine::BbdLine(int maximumDelaySamples)
    : delay(maximumDelaySamples)
    , maximumDelay(maximumDelaySamples)
{
    // Each stage filter takes its Q by index from butterworthStageQ.
    for (int k = 0; k < kNumStageFilters; ++k)
    {
        stageFilters[(size_t)k].setType(orvane::StateVariableTPTFilter6<float>::lowPass);
        stageFilters[(size_t)k].setResonance(butterworthStageQ(k));
    }

    outputFilter.setType(orvane::IIRFilter<float>::lowShelf);
    outputFilter.setFrequency(kOutputShelfHzAt44k);
    outputFilter.setQ(kOutputShelfQ);
    outputFilter.setGain(kOutputShelfGain);
}

void BbdLine::prepare(int maximumBlockSize, int numChannels, double newSampleRate)
{
    sampleRate = newSampleRate;
    channels = numChannels;

    delay.prepare(
        {newSampleRate, (juce::uint32)juce::jmax(0, maximumBlockSize), (juce::uint32)juce::jmax(0, numChannels)});

    // The shelf frequency is recomputed for each rate through outputShelfHz.
    outputFilter.setFrequency(outputShelfHz(newSampleRate));
    outputFilter.prepare(newSampleRate, maximumBlockSize, numChannels);

    for (auto& filter : stageFilters)
        filter.prepare(newSampleRate, maximumBlockSize, numChannels);

    holdCounters.assign((size_t)juce::jmax(0, numChannels), 0);
    heldValues.assign((size_t)juce::jmax(0, numChannels), 0.0f);

    reset();
}

void BbdLine::reset()
{
    // Before a prepare with channels, the hold vectors are empty and this returns.
    if (sampleRate < 0.0 || channels <= 0 || holdCounters.empty())
        return;

    delay.reset();
    outputFilter.reset(0.0f);

    for (auto& filter : stageFilters)
        filter.reset();

    std::fill(holdCounters.begin(), holdCounters.end(), 0);
    std::fill(heldValues.begin(), heldValues.end(), 0.0f);
}

void BbdLine::updateDelay(int /*channel*/) noexcept
{
    // A BBD of N stages delays by N / 2 clock periods.
    const double delaySeconds = (double)stages / (2.0 * clockFrequency);
    // 512 stages on a 100 kHz clock delay 2.56 ms, which is 122.88 samples at 48 kHz; the result
    // is held within 1..maximumDelay.
    delay.setDelay(juce::jlimit(1.0f, (float)maximumDelay, (float)(delaySeconds * sampleRate)));

    // Clock-dependent reconstruction filter: the cutoff follows the BBD's Nyquist frequency.
    const float ceilingHz = (float)(kMaxCutoffRatio * sampleRate);
    float cutoffHz = ceilingHz;
    // A cutoff scale of 0 or below leaves the filters at the ceiling.
    if (cutoffScale > 0.0f)
    {
        const float nyquistHz = (float)clockFrequency * 0.5f * cutoffScale;
        cutoffHz = nyquistHz < kMinCutoffHz ? kMinCutoffHz : juce::jmin(ceilingHz, nyquistHz);
    }

    // The clock moves every sample: the stages share one tangent rather than taking four.
    if (cutoffHz != stageFilters[0].getCutoffFrequency())
    {
        stageFilters[0].setCutoffFrequency(cutoffHz);
        for (int k = 1; k < kNumStageFilters; ++k)
            stageFilters[(size_t)k].setCutoffFrequencyFrom(stageFilters[0]);
    }

    // The sample-and-hold keeps one value per clock period: sample rate / clock samples, rounded, 1..100.
    if (clockFrequency >= sampleRate)
    {
        holdLength = 1;
    }
    else
    {
        // Rounded to nearest, ties to even.
        const double samplesPerClock = juce::jlimit(1.0, (double)kMaxHoldSamples, sampleRate / clockFrequency);
        // At 48 kHz a 20 kHz clock gives 2.4 and a 19.2 kHz clock gives 2.5; both are held for 2
        // samples.
        holdLength = (int)std::nearbyint(samplesPerClock);
    }
}

float BbdLine::readSample(int channel) noexcept
{
    const float x = delay.popSample(channel);
    float v = x;

    if (filtersEnabled)
    {
        const auto c = (size_t)channel;
        const float filtered = stageFilters[0].processSample(channel, x);

        // ">=" rather than "==": a hold length that shrank below the running count restarts the hold at once.
        if (++holdCounters[c] >= holdLength)
        {
            holdCounters[c] = 0;
            heldValues[c] = filtered;
        }

        v = (heldValues[c] - filtered) * holdMix + filtered;

        for (int k = 1; k < kNumStageFilters; ++k)
            v = stageFilters[(size_t)k].processSample(channel, v);

        if (outputFilterEnabled)
            v = outputFilter.processSample(channel, v);
    }

    // The clip runs even when filtersEnabled is off.
    return std::atan(v * kSoftClipInputScale) * kSoftClipOutputScale;
}

void BbdLine::process(juce::dsp::AudioBlock<float> block) noexcept
{
    const int numChannels = juce::jmin((int)block.getNumChannels(), channels);
    const auto numSamples = block.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getChannelPointer((size_t)c);
        for (size_t i = 0; i < numSamples; ++i)
        {
            // updateDelay runs for every sample of every channel, so a clock change takes effect
            // within one sample; its result does not depend on the channel.
            updateDelay(c);
            const float output = readSample(c);
            delay.pushSample(c, samples[i]);
            samples[i] = output;
        }
    }
}
