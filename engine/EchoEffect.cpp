#include "engine/EchoEffect.h"

#include <cmath>

namespace
{
// Beats per tempo division, from 2 bars down to a 1/64 triplet. The triplets are four-digit figures, not exact thirds.
constexpr std::array<double, EchoEffect::kNumDivisions> kSyncBeats{
    8.0,   4.0,    3.0,  2.6666, 2.0,    1.5,   1.3332,  1.0,    0.75,   0.6668, 0.5,
    0.375, 0.3332, 0.25, 0.1875, 0.1666, 0.125, 0.09375, 0.0833, 0.0625, 0.0416};

constexpr float kInputLowPassHz = 6600.0f;
constexpr float kInputHighPassHz = 200.0f;
constexpr float kFeedbackLowPassHz = 3200.0f;
constexpr double kRampSeconds = 0.01;
constexpr double kDelaySmootherHz = 0.46;
constexpr double kFlutterSmootherHz = 0.58;
constexpr float kLfoRateHz = 3.0f;
constexpr float kWowDepthSeconds = 0.0008f;
constexpr float kFlutterDepth = 0.1f;
constexpr int kRandomStepTable = 4;
constexpr double kNoiseLevel = 0.001;
constexpr float kMixGain = 1.5f;
constexpr float kLowestRate = 0.001f;
constexpr float kFreeTimeSpanSeconds = 0.999f; // free delay 1 s at rate 0 down to 1 ms at rate 1
constexpr float kLongestFreeDelayMs = 1000.0f;
constexpr float kRatePerFreeDelayMs = -0.001001001f; // -1 / 999 ms
constexpr float kRatePerDivision = 0.05f;            // 1 / 20
constexpr std::int32_t kLastRingIndex = EchoEffect::kRingSamples - 1;
// The longest delay the ring can hold: at least one sample of the ring must lie between the write and the read
// position, or a delay of exactly the ring's length would read the sample just written.
constexpr float kLongestDelaySamples = static_cast<float>(kLastRingIndex);
} // namespace

int EchoEffect::divisionIndex(float rate) noexcept
{
    return juce::jlimit(0, kNumDivisions - 1, static_cast<int>(20.0f * rate));
}

float EchoEffect::divisionRate(int index) noexcept
{
    return static_cast<float>(index) * kRatePerDivision;
}

float EchoEffect::freeDelaySeconds(float rate) noexcept
{
    return 1.0f - kFreeTimeSpanSeconds * rate;
}

float EchoEffect::rateOfFreeDelay(float milliseconds) noexcept
{
    return (milliseconds - kLongestFreeDelayMs) * kRatePerFreeDelayMs;
}

void EchoEffect::OnePoleSmoother::setNormalisedCutoff(double normalisedCutoff) noexcept
{
    c = normalisedCutoff;
    a = std::exp(-juce::MathConstants<double>::twoPi * c);
    b = 1.0 - a;
}

EchoEffect::EchoEffect()
    : delayBuffer(2, kRingSamples)
{
    inputHighPass.setType(orvane::StateVariableFilter::highPass);
    inputLowPass.setCutoff(kInputLowPassHz);
    inputHighPass.setCutoff(kInputHighPassHz);
    feedbackLowPass.setCutoff(kFeedbackLowPassHz);
    feedback.setCurrentAndTarget(0.0f);
}

void EchoEffect::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    delaySmoother.setNormalisedCutoff(kDelaySmootherHz / newSampleRate);

    inputLowPass.setSampleRate(newSampleRate);
    inputHighPass.setSampleRate(newSampleRate);
    feedbackLowPass.setSampleRate(newSampleRate);

    feedback.reset(newSampleRate, kRampSeconds);
    feedbackLeft = feedbackRight = 0.0f;

    // The depths are set before the oscillators are prepared, which ends their glide: a freshly prepared echo starts
    // with its wow and flutter at their own depths instead of gliding down from full depth, which would throw the
    // slowly smoothed delay off by several milliseconds for its first second.
    wowLfo.setRate(kLfoRateHz);
    wowLfo.setDepth(kWowDepthSeconds);
    wowLfo.prepare(newSampleRate);
    flutterLfo.setRate(kLfoRateHz);
    flutterLfo.setDepth(kFlutterDepth);
    flutterLfo.prepare(newSampleRate);

    flutterSmoother.setNormalisedCutoff(kFlutterSmootherHz / newSampleRate);
    inputGate.reset(newSampleRate, kRampSeconds);
}

void EchoEffect::setRandomSeeds(juce::int64 seed) noexcept
{
    random.setSeed(seed);
    wowLfo.setRandomSeed(seed + 1);
    flutterLfo.setRandomSeed(seed + 2);
}

void EchoEffect::reset()
{
    delayBuffer.clear();
    feedbackLeft = feedbackRight = 0.0f;
    snapDelay = true;
}

void EchoEffect::setDelayRate(float v) noexcept
{
    syncIndex = divisionIndex(v);
    rate = v > 0.0f ? v : kLowestRate;
    delayTime = sync ? syncedDelayTime() : freeDelaySeconds(v);
}

void EchoEffect::setTempo(double bpm) noexcept
{
    if (bpm == tempo)
        return;

    tempo = bpm;
    // The free time comes from the stored rate, which is never below 0.001.
    delayTime = sync ? syncedDelayTime() : freeDelaySeconds(rate);
}

float EchoEffect::syncedDelayTime() const noexcept
{
    return static_cast<float>(60.0 / tempo * kSyncBeats[static_cast<size_t>(syncIndex)]);
}

void EchoEffect::process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                         orvane::LinearRamp& enable) noexcept
{
    const bool crossfade = enable.isActive();

    if (!crossfade && enable.getCurrent() <= 0.0f)
    {
        feedbackLeft = feedbackRight = 0.0f;
        return;
    }

    float* ring0 = delayBuffer.getWritePointer(0);
    float* ring1 = delayBuffer.getWritePointer(1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mix.getNext();
        const float wet = kMixGain * m;
        const float dry = kMixGain * (1.0f - m);
        const float e = crossfade ? enable.getNext() : 1.0f;
        const float xL = left[i];
        const float xR = right[i];

        if (++writeIndex > kLastRingIndex)
            writeIndex = 0;

        const auto w = writeIndex;

        const float f = feedback.getNext();
        ring0[w] = xL + feedbackLeft * f;
        ring1[w] = xR + feedbackRight * f;

        const float g = inputGate.getNext();
        ring0[w] *= g;
        ring1[w] *= g;

        // Flutter scales what is written; the error function keeps it within +-1 whatever the feedback.
        flutterSmoother.step(flutterLfo.getNextUnipolar(kRandomStepTable));
        const float h = 1.0f - static_cast<float>(flutterSmoother.y);
        const double noiseL = kNoiseLevel * static_cast<double>(random.nextFloat() - 0.5f);
        ring0[w] = static_cast<float>(std::erf(static_cast<double>(h * ring0[w]) + noiseL));
        const double noiseR = kNoiseLevel * static_cast<double>(random.nextFloat() - 0.5f);
        ring1[w] = static_cast<float>(std::erf(static_cast<double>(h * ring1[w]) + noiseR));

        ring0[w] = inputHighPass.processSample(ring0[w], 0);
        ring1[w] = inputHighPass.processSample(ring1[w], 1);
        ring0[w] = inputLowPass.processSample(ring0[w], 0);
        ring1[w] = inputLowPass.processSample(ring1[w], 1);

        // Wow moves the delay; the slow smoother turns time changes into pitch bends instead of clicks.
        const auto target =
            static_cast<float>(static_cast<double>(wowLfo.getNextBipolar(kRandomStepTable) + delayTime) * sampleRate);

        if (snapDelay)
        {
            delaySmoother.y = target;
            snapDelay = false;
        }
        else
        {
            delaySmoother.step(target);
        }

        const float delaySamples = juce::jlimit(0.0f, kLongestDelaySamples, static_cast<float>(delaySmoother.y));

        double r = static_cast<double>(w) - static_cast<double>(delaySamples);
        if (r < 0.0)
            r += kRingSamples;
        if (r >= kRingSamples) // a vanishing delay behind index 0 can round up to the ring's length
            r -= kRingSamples;
        readPosition = r;

        const auto i0 = static_cast<std::int32_t>(r);
        const auto i1 = i0 + 1 > kLastRingIndex ? i0 - kLastRingIndex : i0 + 1;
        const double fraction = r - i0;
        const auto yL = static_cast<float>(ring0[i0] + static_cast<double>(ring0[i1] - ring0[i0]) * fraction);
        const auto yR = static_cast<float>(ring1[i0] + static_cast<double>(ring1[i1] - ring1[i0]) * fraction);

        feedbackLeft = feedbackLowPass.processSample(yL, 0);
        feedbackRight = feedbackLowPass.processSample(yR, 1);

        float outL = yL * wet + xL * dry;
        float outR = yR * wet + xR * dry;

        if (crossfade)
        {
            outL = outL * e + xL * (1.0f - e);
            outR = outR * e + xR * (1.0f - e);
        }

        left[i] = outL;
        right[i] = outR;
    }
}
