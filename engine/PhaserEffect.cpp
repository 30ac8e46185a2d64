#include "engine/PhaserEffect.h"

#include <cmath>

namespace
{
constexpr float kInitialRateHz = 0.07f;
constexpr float kDepth = 0.666f; // scale of the all-pass coefficient
constexpr float kFeedbackLowPassHz = 12000.0f;
constexpr double kRampSeconds = 0.01;
constexpr float kSweepLowHz = 80.0f;
constexpr float kSweepSpanHz = 7920.0f; // 80 Hz to 8000 Hz
constexpr float kHighestFraction = 0.99f;
constexpr float kCoefficientAtHighestFraction = 0.0050251209f; // (1 - 0.99) / (1 + 0.99)
constexpr int kSineTable = 0;
constexpr float kDryFullUpToMix = 0.5f;
constexpr float kMixSlope = 1.8f; // both sides step at the middle instead of meeting at 1
} // namespace

PhaserEffect::PhaserEffect()
{
    feedback.setCurrentAndTarget(0.0f);
    depth.setCurrentAndTarget(kDepth);
    sweepLfo.setRate(kInitialRateHz);
    feedbackLowPass.setType(orvane::StateVariableFilter::lowPass);
    feedbackLowPass.setCutoff(kFeedbackLowPassHz);
}

void PhaserEffect::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    sweepLfo.prepare(newSampleRate);
    feedback.reset(newSampleRate, kRampSeconds);
    depth.reset(newSampleRate, kRampSeconds);
    feedbackLowPass.setSampleRate(newSampleRate);
    reset();
}

void PhaserEffect::reset()
{
    feedbackLeft = feedbackRight = 0.0f;

    for (int i = 0; i < stageCount; ++i)
        stagesLeft[static_cast<size_t>(i)].state = stagesRight[static_cast<size_t>(i)].state = 0.0f;
}

float PhaserEffect::processChain(StageChain& chain, float x, float d) noexcept
{
    for (auto& stage : chain)
    {
        stage.coefficient = d;
        const float y = stage.state - d * x;
        stage.state = x + d * y;
        x = y;
    }

    return x;
}

void PhaserEffect::process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                           orvane::LinearRamp& enable) noexcept
{
    const bool crossfade = enable.isActive();

    if (!crossfade && enable.getCurrent() <= 0.0f)
        return;

    const auto halfRate = static_cast<float>(0.5 * sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mix.getNext();
        const float dry = m <= kDryFullUpToMix ? 1.0f : kMixSlope * (1.0f - m);
        const float wet = m >= kDryFullUpToMix ? 1.0f : kMixSlope * m;
        const float e = crossfade ? enable.getNext() : 1.0f;
        const float xL = left[i];
        const float xR = right[i];

        // The sweep frequency as a fraction of Nyquist sets the coefficient directly (no tangent warping).
        const float l = sweepLfo.getNextCentred(kSineTable);
        const float f = (kSweepSpanHz * l + kSweepLowHz) / halfRate;
        const float c = f > kHighestFraction ? kCoefficientAtHighestFraction : (1.0f - f) / (1.0f + f);
        const float d = depth.getNext() * c;

        const float fb = feedback.getNext();
        const float yL = processChain(stagesLeft, xL + feedbackLeft * fb, d);
        const float yR = processChain(stagesRight, xR + feedbackRight * fb, d);

        // Only the feedback path is saturated and filtered; the output takes the cascade directly.
        feedbackLeft = feedbackLowPass.processSample(std::tanh(yL), 0);
        feedbackRight = feedbackLowPass.processSample(std::tanh(yR), 1);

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
