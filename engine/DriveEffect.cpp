#include "engine/DriveEffect.h"

#include <cmath>

namespace
{
constexpr float kHighPassHz = 15.9f;
constexpr float kInitialTone = 0.5f;
constexpr float kInitialDrive = 10.0f; // glides down to the first setting after the first preparation
constexpr double kRampSeconds = 0.01;
constexpr float kDriveGainRange = 3.0f; // gain 1 + 3d
constexpr float kErfInputScale = 1.2f;
// 500 Hz * 10^v as one exponential: ln(10) and ln(500) in single precision.
constexpr float kToneLnSpan = 2.302584648132324f;
constexpr float kToneLnBase = 6.214608192443848f;

// s / (1 + |s|) followed by erf(1.2 s): bounded by erf(1.2) ~ 0.9103.
inline float softClip(float s) noexcept
{
    s = s >= 0.0f ? s / (1.0f + s) : s / (1.0f - s);
    return std::erf(kErfInputScale * s);
}
} // namespace

DriveEffect::DriveEffect()
{
    highPass.setType(orvane::StateVariableFilter::highPass);
    highPass.setCutoff(kHighPassHz);
    toneFilter.setType(orvane::StateVariableFilter::lowPass);
    setTone(kInitialTone);
    driveAmount.setTarget(kInitialDrive);
    highPass.reset(true);
    toneFilter.reset(true);
}

void DriveEffect::prepare(double sampleRate)
{
    highPass.setSampleRate(sampleRate);
    toneFilter.setSampleRate(sampleRate);
    driveAmount.reset(sampleRate, kRampSeconds);
    highPass.reset(true);
    toneFilter.reset(true);
}

void DriveEffect::reset()
{
    highPass.reset(true);
    toneFilter.reset(true);
}

void DriveEffect::setTone(float v) noexcept
{
    toneFilter.setCutoff(std::exp(kToneLnSpan * v + kToneLnBase));
}

void DriveEffect::process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                          orvane::LinearRamp& enable) noexcept
{
    const bool crossfade = enable.isActive();

    if (!crossfade && enable.getCurrent() <= 0.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mix.getNext();
        const float e = crossfade ? enable.getNext() : 1.0f;
        const float xL = left[i];
        const float xR = right[i];

        float l = highPass.processSample(xL, 0);
        float r = highPass.processSample(xR, 1);

        const float k = 1.0f + kDriveGainRange * driveAmount.getNext();
        l = softClip(l * k);
        r = softClip(r * k);

        l = toneFilter.processSample(l, 0);
        r = toneFilter.processSample(r, 1);

        float outL = l * m + xL * (1.0f - m);
        float outR = r * m + xR * (1.0f - m);

        if (crossfade)
        {
            outL = outL * e + xL * (1.0f - e);
            outR = outR * e + xR * (1.0f - e);
        }

        left[i] = outL;
        right[i] = outR;
    }
}
