/*
 * Runs a stereo block in place through an overdrive chain. Each sample is high-passed per channel,
 * multiplied by a gain that glides with the drive setting, soft-clipped four samples at a time,
 * low-passed by the tone filter, and blended with the dry input by the mix ramp. While enable is
 * moving, the result is crossfaded with the dry input once more. prepare gives both filters and
 * the drive glide their sample rate. Blocks are handled in chunks of 64 samples, staged in aligned
 * stack arrays so the SSE clipper can load whole vectors.
 */
#include "engine/DriveEffect.h"

#include "dsp/VectorMath.h"

#include <algorithm>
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

// Samples are staged on the stack in chunks of this many, so the clipper runs four at a time.
constexpr int kChunkSamples = 64;

// s / (1 + |s|) followed by erf(1.2 s): bounded by erf(1.2) ~ 0.9103.
inline __m128 softClip(__m128 s) noexcept
{
    // Clearing the sign bit gives |s| in each lane.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), s);
    const __m128 rational = _mm_div_ps(s, _mm_add_ps(_mm_set1_ps(1.0f), magnitude));
    return orvane::simd::erf(_mm_mul_ps(_mm_set1_ps(kErfInputScale), rational));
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
    // v = 0 gives exp(6.2146) = 500 Hz, v = 0.5 gives about 1581 Hz, and v = 1 gives 5000 Hz.
    toneFilter.setCutoff(std::exp(kToneLnSpan * v + kToneLnBase));
}

void DriveEffect::process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                          orvane::LinearRamp& enable) noexcept
{
    const bool crossfade = enable.isActive();

    // Returning here leaves the filters, the drive glide and the mix ramp unstepped for this
    // block.
    if (!crossfade && enable.getCurrent() <= 0.0f)
        return;

    for (int start = 0; start < numSamples; start += kChunkSamples)
    {
        const int length = std::min(kChunkSamples, numSamples - start);
        // Rounds up to a multiple of four: a 5-sample tail chunk becomes 8.
        const int vectorLength = (length + 3) & ~3;
        float* const l = left + start;
        float* const r = right + start;

        alignas(16) float clippedL[kChunkSamples], clippedR[kChunkSamples];
        for (int i = 0; i < length; ++i)
        {
            // One drive step per sample is shared by both channels; d = 1 gives k = 4.
            const float k = 1.0f + kDriveGainRange * driveAmount.getNext();
            clippedL[i] = highPass.processSample(l[i], 0) * k;
            clippedR[i] = highPass.processSample(r[i], 1) * k;
        }
        // The padding lanes are clipped but never read back, so zeros just keep them defined.
        std::fill(clippedL + length, clippedL + vectorLength, 0.0f);
        std::fill(clippedR + length, clippedR + vectorLength, 0.0f);

        for (int i = 0; i < vectorLength; i += 4)
        {
            _mm_store_ps(clippedL + i, softClip(_mm_load_ps(clippedL + i)));
            _mm_store_ps(clippedR + i, softClip(_mm_load_ps(clippedR + i)));
        }

        for (int i = 0; i < length; ++i)
        {
            const float m = mix.getNext();
            // A settled enable is never advanced.
            const float e = crossfade ? enable.getNext() : 1.0f;
            const float xL = l[i];
            const float xR = r[i];

            // The tone filter runs in this last pass because the clipper needs the whole chunk
            // first.
            const float wetL = toneFilter.processSample(clippedL[i], 0);
            const float wetR = toneFilter.processSample(clippedR[i], 1);

            float outL = wetL * m + xL * (1.0f - m);
            float outR = wetR * m + xR * (1.0f - m);

            if (crossfade)
            {
                // With e = 0.25, a quarter of the mixed signal is kept and the rest is dry.
                outL = outL * e + xL * (1.0f - e);
                outR = outR * e + xR * (1.0f - e);
            }

            l[i] = outL;
            r[i] = outR;
        }
    }
}
