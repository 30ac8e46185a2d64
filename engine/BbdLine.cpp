#include "engine/BbdLine.h"

#include <cmath>

namespace
{
constexpr float kSoftClipInputScale = 1.5707964f;   // pi / 2: unit slope at 0
constexpr float kSoftClipOutputScale = 0.63661975f; // 2 / pi: output bounded to +-1
constexpr double kMaxCutoffRatio = 0.49;            // reconstruction cutoff ceiling, fraction of the sample rate
constexpr float kMinCutoffHz = 20.0f;
constexpr int kMaxHoldSamples = 100;

constexpr float kOutputShelfHzAt44k = 3.0f;
constexpr double kOutputShelfReferenceRate = 44100.0;
constexpr float kOutputShelfQ = 0.1f;
constexpr float kOutputShelfGain = 0.5011872f; // -6 dB below the shelf, unity above

// Q of pole pair k of an eighth-order Butterworth low-pass: 1 / (2 cos((2k + 1) pi / 16)).
float butterworthStageQ(int k)
{
    return (float)(1.0 / (2.0 * std::cos((2.0 * k + 1.0) * juce::MathConstants<double>::pi / 16.0)));
}
} // namespace

BbdLine::BbdLine(int maximumDelaySamples)
    : delay(maximumDelaySamples)
    , maximumDelay(maximumDelaySamples)
{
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

    // The shelf sits at 3 Hz at 44.1 kHz and scales with the rate.
    outputFilter.setFrequency((float)(newSampleRate * kOutputShelfHzAt44k / kOutputShelfReferenceRate));
    outputFilter.prepare(newSampleRate, maximumBlockSize, numChannels);

    for (auto& filter : stageFilters)
        filter.prepare(newSampleRate, maximumBlockSize, numChannels);

    holdCounters.assign((size_t)juce::jmax(0, numChannels), 0);
    heldValues.assign((size_t)juce::jmax(0, numChannels), 0.0f);

    reset();
}

void BbdLine::reset()
{
    if (sampleRate < 0.0 || channels <= 0 || holdCounters.empty())
        return;

    delay.reset();
    outputFilter.reset(0.0f);

    for (auto& filter : stageFilters)
        filter.reset();
}

void BbdLine::updateDelay(int /*channel*/) noexcept
{
    // A BBD of N stages delays by N / 2 clock periods.
    const double delaySeconds = (double)stages / (2.0 * clockFrequency);
    delay.setDelay(juce::jlimit(1.0f, (float)maximumDelay, (float)(delaySeconds * sampleRate)));

    // Clock-dependent reconstruction filter: the cutoff follows the BBD's Nyquist frequency.
    const float ceilingHz = (float)(kMaxCutoffRatio * sampleRate);
    float cutoffHz = ceilingHz;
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
            updateDelay(c);
            const float output = readSample(c);
            delay.pushSample(c, samples[i]);
            samples[i] = output;
        }
    }
}
