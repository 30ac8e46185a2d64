#include "engine/PhaserEffect.h"

#include "dsp/VectorMath.h"

#include <algorithm>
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
    stagesLeft.fill(0.0f);
    stagesRight.fill(0.0f);
}

float PhaserEffect::processChain(StageChain& chain, float x, float d) noexcept
{
    for (auto& state : chain)
    {
        const float y = state - d * x;
        state = x + d * y;
        x = y;
    }

    return x;
}

float PhaserEffect::nextCoefficient() noexcept
{
    // The sweep frequency as a fraction of Nyquist sets the coefficient directly (no tangent warping).
    const auto halfRate = static_cast<float>(0.5 * sampleRate);
    const float l = sweepLfo.getNextCentred(kSineTable);
    const float f = (kSweepSpanHz * l + kSweepLowHz) / halfRate;
    const float c = f > kHighestFraction ? kCoefficientAtHighestFraction : (1.0f - f) / (1.0f + f);
    return depth.getNext() * c;
}

void PhaserEffect::mixOutput(float& outL, float& outR, float yL, float yR, float xL, float xR, float m, float e,
                             bool crossfade) noexcept
{
    const float dry = m <= kDryFullUpToMix ? 1.0f : kMixSlope * (1.0f - m);
    const float wet = m >= kDryFullUpToMix ? 1.0f : kMixSlope * m;
    outL = yL * wet + xL * dry;
    outR = yR * wet + xR * dry;

    if (crossfade)
    {
        outL = outL * e + xL * (1.0f - e);
        outR = outR * e + xR * (1.0f - e);
    }
}

void PhaserEffect::process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                           orvane::LinearRamp& enable) noexcept
{
    const bool crossfade = enable.isActive();

    if (!crossfade && enable.getCurrent() <= 0.0f)
        return;

    // A feedback gain settled at zero adds nothing to the cascades' input, so no sample's input waits for the
    // previous sample's output.
    if (!feedback.isActive() && feedback.getTarget() == 0.0f)
        processWithoutFeedback(left, right, numSamples, mix, enable, crossfade);
    else
        processWithFeedback(left, right, numSamples, mix, enable, crossfade);
}

void PhaserEffect::processWithFeedback(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                                       orvane::LinearRamp& enable, bool crossfade) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mix.getNext();
        const float e = crossfade ? enable.getNext() : 1.0f;
        const float xL = left[i];
        const float xR = right[i];
        const float d = nextCoefficient();

        const float fb = feedback.getNext();
        const float yL = processChain(stagesLeft, xL + feedbackLeft * fb, d);
        const float yR = processChain(stagesRight, xR + feedbackRight * fb, d);

        // Only the feedback path is saturated and filtered; the output takes the cascade directly.
        alignas(16) float saturated[4];
        _mm_store_ps(saturated, orvane::simd::tanh(_mm_set_ps(0.0f, 0.0f, yR, yL)));
        feedbackLeft = feedbackLowPass.processSample(saturated[0], 0);
        feedbackRight = feedbackLowPass.processSample(saturated[1], 1);

        mixOutput(left[i], right[i], yL, yR, xL, xR, m, e, crossfade);
    }
}

void PhaserEffect::processWithoutFeedback(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                                          orvane::LinearRamp& enable, bool crossfade) noexcept
{
    constexpr int kPadding = 2 * kMaxStages; // coefficients of the samples before and after a chunk, never used

    for (int start = 0; start < numSamples; start += kChunkSamples)
    {
        const int length = std::min(kChunkSamples, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        alignas(16) float paired[2 * kChunkSamples + 2 * kPadding];
        std::fill_n(paired, kPadding, 0.0f);
        for (int i = 0; i < length; ++i)
            paired[kPadding + 2 * i] = paired[kPadding + 2 * i + 1] = nextCoefficient();
        std::fill_n(paired + kPadding + 2 * length, kPadding, 0.0f);

        alignas(16) float yL[kChunkSamples], yR[kChunkSamples];
        const int vectorLength = (length + 3) & ~3; // whole four-sample vectors for the saturation
        std::copy_n(l, length, yL);
        std::copy_n(r, length, yR);
        std::fill(yL + length, yL + vectorLength, 0.0f);
        std::fill(yR + length, yR + vectorLength, 0.0f);
        runCascadesSkewed(yL, yR, paired, length);

        // The feedback path keeps running, so a feedback turned up later starts from the state it would have.
        alignas(16) float saturatedL[kChunkSamples], saturatedR[kChunkSamples];
        for (int i = 0; i < vectorLength; i += 4)
        {
            _mm_store_ps(saturatedL + i, orvane::simd::tanh(_mm_load_ps(yL + i)));
            _mm_store_ps(saturatedR + i, orvane::simd::tanh(_mm_load_ps(yR + i)));
        }

        for (int i = 0; i < length; ++i)
        {
            feedbackLeft = feedbackLowPass.processSample(saturatedL[i], 0);
            feedbackRight = feedbackLowPass.processSample(saturatedR[i], 1);

            const float m = mix.getNext();
            const float e = crossfade ? enable.getNext() : 1.0f;
            mixOutput(l[i], r[i], yL[i], yR[i], l[i], r[i], m, e, crossfade);
        }
    }
}

void PhaserEffect::runCascadesSkewed(float* left, float* right, const float* pairedCoefficients,
                                     int numSamples) noexcept
{
    // Stage k runs k samples behind stage 0, so every stage of a step takes what the stage before produced in the
    // step before: the sixteen stages of both channels run side by side, each with the same arithmetic as
    // processChain. Vector j holds stages 2j + 1 and 2j, left and right: lanes (L 2j+1, R 2j+1, L 2j, R 2j).
    constexpr int kVectors = kMaxStages / 2;
    constexpr int kLag = kMaxStages - 1;

    __m128 state[kVectors], out[kVectors];
    __m128i laneStage[kVectors];
    for (int j = 0; j < kVectors; ++j)
    {
        const auto even = static_cast<size_t>(2 * j), odd = even + 1;
        state[j] = _mm_set_ps(stagesRight[even], stagesLeft[even], stagesRight[odd], stagesLeft[odd]);
        out[j] = _mm_setzero_ps();
        laneStage[j] = _mm_set_epi32(2 * j, 2 * j, 2 * j + 1, 2 * j + 1);
    }

    const __m128i count = _mm_set1_epi32(numSamples);
    const __m128i none = _mm_set1_epi32(-1);

    auto step = [&](int n, bool masked) noexcept
    {
        // Lanes 0 and 1 carry sample n into stage 0.
        const __m128 input = n < numSamples ? _mm_set_ps(0.0f, 0.0f, right[n], left[n]) : _mm_setzero_ps();

        // Highest vector first: each reads the outputs of the step before, its own and those of the vector below.
        for (int j = kVectors - 1; j >= 0; --j)
        {
            const __m128 x = _mm_shuffle_ps(out[j], j > 0 ? out[j - 1] : input, _MM_SHUFFLE(1, 0, 3, 2));
            const __m128 d = _mm_loadu_ps(pairedCoefficients + 2 * (n - 2 * j - 1 + kMaxStages));
            const __m128 y = _mm_sub_ps(state[j], _mm_mul_ps(d, x));
            const __m128 next = _mm_add_ps(x, _mm_mul_ps(d, y));

            if (masked)
            {
                // Only lanes whose sample lies inside the chunk move their state.
                const __m128i sample = _mm_sub_epi32(_mm_set1_epi32(n), laneStage[j]);
                const __m128 active =
                    _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(sample, none), _mm_cmplt_epi32(sample, count)));
                state[j] = _mm_or_ps(_mm_and_ps(active, next), _mm_andnot_ps(active, state[j]));
            }
            else
            {
                state[j] = next;
            }
            out[j] = y;
        }

        // Stage 15 has just produced sample n - 15.
        if (n >= kLag)
        {
            _mm_store_ss(left + n - kLag, out[kVectors - 1]);
            _mm_store_ss(right + n - kLag, _mm_shuffle_ps(out[kVectors - 1], out[kVectors - 1], 1));
        }
    };

    const int lastStep = numSamples + kLag;
    int n = 0;
    for (; n < std::min(kLag, lastStep); ++n)
        step(n, true);
    for (; n < numSamples; ++n)
        step(n, false);
    for (; n < lastStep; ++n)
        step(n, true);

    for (int j = 0; j < kVectors; ++j)
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, state[j]);
        const auto even = static_cast<size_t>(2 * j), odd = even + 1;
        stagesLeft[odd] = lanes[0];
        stagesRight[odd] = lanes[1];
        stagesLeft[even] = lanes[2];
        stagesRight[even] = lanes[3];
    }
}
