#include "engine/SpringReverb.h"

#include <cmath>

namespace
{
constexpr double kInitialSampleRate = 44100.0;
constexpr double kInitialBlockSize = 512.0;
constexpr double kFeedbackRampSeconds = 0.01;
constexpr float kWetGain = 0.666f;
constexpr float kAutomaticNormalisation = -1.0f;
constexpr double kPreDelayGlideMargin = 1.01;
constexpr float kToneOpenLowPassHz = 20000.0f;
constexpr float kToneOpenHighPassHz = 20.0f;
constexpr float kToneLowPassSpanHz = 38000.0f; // 1000 Hz at tone 0
constexpr float kToneHighPassSpanHz = 1960.0f; // 1000 Hz at tone 1
} // namespace

SpringReverb::SpringReverb(const void* wav, std::size_t bytes)
    : impulseResponseWav(wav)
    , impulseResponseBytes(bytes)
{
    feedbackRamp.reset(kInitialSampleRate, kFeedbackRampSeconds);
    feedbackRamp.setCurrentAndTarget(0.0f);
    delayRamp.reset(kInitialSampleRate, kFeedbackRampSeconds);
    toneHigh.setType(orvane::StateVariableFilter::highPass);
}

void SpringReverb::loadImpulseResponse()
{
    // The processing rate and block size, with the reshaping settings left neutral (no pipeline).
    engine.loadImpulseResponseFromMemory(impulseResponseWav, static_cast<std::uint64_t>(impulseResponseBytes), 0, false,
                                         sampleRate, blockSize, kAutomaticNormalisation, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f,
                                         0.5f, 1.0f, 0.5f, false, false, false, 0, 20000.0f, 0.707f, false, 100,
                                         20000.0f);
}

void SpringReverb::prepare(double newSampleRate, int newBlockSize)
{
    const bool firstBuild = !impulseResponseBuilt;
    const bool sameSettings = newSampleRate == sampleRate && static_cast<double>(newBlockSize) == blockSize;

    if (firstBuild || !sameSettings)
    {
        sampleRate = newSampleRate;
        blockSize = static_cast<double>(newBlockSize);
        loadImpulseResponse();
        impulseResponseBuilt = true;

        // A build resets the wet level to its target: the first, from unity, ramps in to the wet gain; a rebuild
        // keeps the wet gain. The first build at other settings stands for the build at the initial ones followed
        // by a rebuild, and so starts settled.
        if (firstBuild && !sameSettings)
            engine.outputGain.setCurrentAndTarget(kWetGain);
        else
            engine.outputGain.setTarget(kWetGain);
    }

    growPreDelayRing();
    preDelaySampleRate = sampleRate;
    delayRamp.reset(sampleRate, delayRampTime);
    feedbackRamp.reset(sampleRate, kFeedbackRampSeconds);
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;
    toneLow.setSampleRate(sampleRate);
    toneHigh.setSampleRate(sampleRate);
    workBuffer.setSize(2, juce::jmax(0, static_cast<int>(blockSize)), false, false, true);
}

void SpringReverb::growPreDelayRing()
{
    // The longest pre-delay reads back its time and one sample for the interpolation. Its glide adds float steps
    // and may pass the target by a little on the way (well under 1 %).
    const auto longestAge =
        static_cast<int>(std::ceil(kLongestPreDelaySeconds * kPreDelayGlideMargin * sampleRate)) + 2;
    const int length = juce::nextPowerOfTwo(longestAge);
    const int held = preDelayBuffer.getNumSamples();

    if (length <= held)
        return;

    // What the ring holds stays at the same age: position writeIndex + j keeps the (j + 1)-th latest sample.
    juce::AudioBuffer<float> grown(2, length);
    grown.clear();
    const std::int32_t mask = length - 1;
    for (int c = 0; c < 2 && held > 0; ++c)
    {
        const float* from = preDelayBuffer.getReadPointer(c);
        float* to = grown.getWritePointer(c);
        for (std::int32_t j = 0; j < held; ++j)
            to[(writeIndex + j) & mask] = from[(writeIndex + j) & preDelayMask];
    }

    preDelayBuffer = std::move(grown);
    preDelayMask = mask;
}

void SpringReverb::reset()
{
    toneLow.reset(true);
    toneHigh.reset(true);
}

void SpringReverb::setPreDelay(float normalised) noexcept
{
    delayRamp.setTarget(
        static_cast<float>(static_cast<double>(normalised * kLongestPreDelaySeconds) * preDelaySampleRate));
}

void SpringReverb::setTone(float v) noexcept
{
    float lowPassHz = kToneOpenLowPassHz;
    float highPassHz = kToneOpenHighPassHz;

    if (v < 0.5f)
        lowPassHz = kToneLowPassSpanHz * (v - 0.5f) + kToneOpenLowPassHz;
    else if (v > 0.5f)
        highPassHz = kToneHighPassSpanHz * (v - 0.5f) + kToneOpenHighPassHz;

    toneLow.setCutoff(lowPassHz);
    toneHigh.setCutoff(highPassHz);
}

void SpringReverb::process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                           orvane::LinearRamp& enable) noexcept
{
    const bool crossfade = enable.isActive();

    if (!crossfade && enable.getCurrent() <= 0.0f)
        return;

    // The work buffer holds one prepared block; a longer host block is processed in pieces of that size.
    const int capacity = workBuffer.getNumSamples();

    if (capacity <= 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
        processChunk(left + start, right + start, juce::jmin(capacity, numSamples - start), mix, enable, crossfade);
}

void SpringReverb::processChunk(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                                orvane::LinearRamp& enable, bool crossfade) noexcept
{
    float* work[2] = {workBuffer.getWritePointer(0), workBuffer.getWritePointer(1)};
    float* ring[2] = {preDelayBuffer.getWritePointer(0), preDelayBuffer.getWritePointer(1)};

    juce::FloatVectorOperations::copy(work[0], left, numSamples);
    juce::FloatVectorOperations::copy(work[1], right, numSamples);

    // The ring is written at falling positions, so position w + k holds the sample written k samples earlier.
    for (int i = 0; i < numSamples; ++i)
    {
        const float f = feedbackRamp.getNext();
        const auto w = (writeIndex - 1 - i) & preDelayMask;

        for (int c = 0; c < 2; ++c)
            ring[c][w] = f * feedbackMemory[c] + work[c][i];

        const float d = delayRamp.getNext();
        const auto k = static_cast<std::int32_t>(d);
        const float t = d - static_cast<float>(k);
        const auto r0 = (w + k) & preDelayMask;
        const auto r1 = (r0 + 1) & preDelayMask;

        for (int c = 0; c < 2; ++c)
        {
            work[c][i] = ring[c][r1] * t + ring[c][r0] * (1.0f - t);
            feedbackMemory[c] = work[c][i];
        }
    }

    // Wrapped rather than left to fall without bound: only the low bits address the ring.
    writeIndex = (writeIndex - numSamples) & preDelayMask;

    engine.process(workBuffer, numSamples);
    toneLow.processBlock(work[0], work[1], numSamples);
    toneHigh.processBlock(work[0], work[1], numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float v = mix.getNext();
        const float m = v * v;
        const float dryL = left[i];
        const float dryR = right[i];
        float outL = dryL * (1.0f - m) + work[0][i] * m;
        float outR = m * work[1][i] + (1.0f - m) * dryR;

        if (crossfade)
        {
            const float g = enable.getNext();
            outL = outL * g + dryL * (1.0f - g);
            outR = outR * g + dryR * (1.0f - g);
        }

        left[i] = outL;
        right[i] = outR;
    }
}
