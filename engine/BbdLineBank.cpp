#include "engine/BbdLineBank.h"

#include "dsp/IIRCoefficients.h"
#include "dsp/VectorMath.h"
#include "engine/BbdLineLaw.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace
{
// Clock law at 512 stages: the shortest clock period and the end of the sweep; both scale with 512 / stages.
constexpr float kReferenceStages = 512.0f;
constexpr double kShortestClockPeriodSeconds = 1.8e-5;
constexpr double kSweepEndClockPeriodSeconds = 3.2e-6;

using namespace bbd;

// Damping 1 / Q of each section, as the scalar line's filters take it.
float butterworthStageDamping(int k)
{
    return 1.0f / butterworthStageQ(k);
}

struct ClockSweep
{
    double shortestPeriod, span;
};

ClockSweep clockSweepFor(int stages) noexcept
{
    const auto stageScale = (double)(kReferenceStages / (float)stages);
    const double shortestPeriod = kShortestClockPeriodSeconds * stageScale;
    return {shortestPeriod, kSweepEndClockPeriodSeconds * stageScale - shortestPeriod};
}

// u = +1 gives the shortest period, u = -1 the longest; nothing is shorter than the shortest.
double clockPeriodFor(const ClockSweep& sweep, double u) noexcept
{
    return std::max(sweep.shortestPeriod, (u * 0.5 - 0.5) * sweep.span + sweep.shortestPeriod);
}

__m128d clockPeriodFor(const ClockSweep& sweep, __m128d u) noexcept
{
    const __m128d shortest = _mm_set1_pd(sweep.shortestPeriod);
    const __m128d offset = _mm_sub_pd(_mm_mul_pd(u, _mm_set1_pd(0.5)), _mm_set1_pd(0.5));
    return _mm_max_pd(shortest, _mm_add_pd(_mm_mul_pd(offset, _mm_set1_pd(sweep.span)), shortest));
}

__m128 load(const float* p) noexcept
{
    return _mm_load_ps(p);
}
} // namespace

BbdLineBank::BbdLineBank(int maximumDelaySamples)
    : maximumDelay(maximumDelaySamples)
{
    for (int k = 0; k < kNumStageFilters; ++k)
        stageDamping[(size_t)k] = butterworthStageDamping(k);
}

void BbdLineBank::prepare(double newSampleRate, float lowestModulation)
{
    sampleRate = newSampleRate;

    // N stages delay by N / 2 clock periods, and the period scales with 512 / N: the stage count drops out (up to
    // the rounding of that scale, which the spare samples cover).
    constexpr double kSpareSamples = 2.0;
    const double longestPeriod = clockPeriodFor(clockSweepFor((int)kReferenceStages), (double)lowestModulation);
    const double longestDelayForLaw = std::ceil(0.5 * (double)kReferenceStages * longestPeriod * newSampleRate);
    longestDelay = (int)juce::jlimit(1.0, (double)maximumDelay, longestDelayForLaw + kSpareSamples);

    // A delay of d samples reads rows d - 1 .. d + 2 behind the one about to be written (third-order Lagrange), and
    // row d + 2 must not yet have been overwritten.
    numRows = juce::jmax(4, longestDelay + 2);
    delayRows.assign((size_t)(numRows + kInterpolationRows - 1) * kNumLines, 0.0f);

    const auto design = orvane::IIRCoefficients<float>::makeLowShelf(newSampleRate, outputShelfHz(newSampleRate),
                                                                     kOutputShelfQ, kOutputShelfGain);
    const float* b = design.getNumerator();
    const float* a = design.getDenominator();
    shelf = {b[0], b[1], b[2], a[0], a[1]};

    reset();
}

void BbdLineBank::reset() noexcept
{
    std::fill(delayRows.begin(), delayRows.end(), 0.0f);
    writeRow = 0;

    for (auto* lanes : {&heldValues, &shelfState1, &shelfState2})
        *lanes = {};
    for (int k = 0; k < kNumStageFilters; ++k)
        stageState1[(size_t)k] = stageState2[(size_t)k] = {};
    holdCounters = {};
}

double BbdLineBank::clockFrequencyFor(float modulation) const noexcept
{
    return 1.0 / clockPeriodFor(clockSweepFor(stages), (double)modulation);
}

void BbdLineBank::process(const float* modulation, const float* input, float* output, int numSamples) noexcept
{
    using namespace orvane::simd;

    if (delayRows.empty())
        return;

    const ClockSweep sweep = clockSweepFor(stages);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d rate = _mm_set1_pd(sampleRate);
    const __m128d stageCount = _mm_set1_pd((double)stages);
    const __m128d inverseRate = _mm_set1_pd(1.0 / sampleRate);
    const __m128 minimumDelay = _mm_set1_ps(1.0f);
    const __m128 maximumDelaySamples = _mm_set1_ps((float)longestDelay);
    const __m128 ceilingHz = _mm_set1_ps((float)(kMaxCutoffRatio * sampleRate));
    const __m128 minimumCutoffHz = _mm_set1_ps(kMinCutoffHz);
    const __m128 scale = _mm_set1_ps(cutoffScale);
    const bool followClock = cutoffScale > 0.0f;
    const __m128 piF = _mm_set1_ps(juce::MathConstants<float>::pi);
    const __m128 mix = _mm_set1_ps(holdMix);
    const __m128 oneF = _mm_set1_ps(1.0f);

    __m128 s1[kNumStageFilters], s2[kNumStageFilters], damping[kNumStageFilters];
    for (int k = 0; k < kNumStageFilters; ++k)
    {
        s1[k] = load(stageState1[(size_t)k].value.data());
        s2[k] = load(stageState2[(size_t)k].value.data());
        damping[k] = _mm_set1_ps(stageDamping[(size_t)k]);
    }
    __m128 held = load(heldValues.value.data());
    __m128i counters = _mm_load_si128(reinterpret_cast<const __m128i*>(holdCounters.value.data()));
    __m128 shelf1 = load(shelfState1.value.data()), shelf2 = load(shelfState2.value.data());
    const __m128 b0 = _mm_set1_ps(shelf[0]), b1 = _mm_set1_ps(shelf[1]), b2 = _mm_set1_ps(shelf[2]);
    const __m128 a1 = _mm_set1_ps(shelf[3]), a2 = _mm_set1_ps(shelf[4]);

    float* rows = delayRows.data();

    for (int i = 0; i < numSamples; ++i)
    {
        // Clock and delay in double, as the scalar line computes them: a BBD of N stages delays by N / 2 periods.
        const __m128 u = _mm_loadu_ps(modulation + kNumLines * i);
        const __m128d periodLow = clockPeriodFor(sweep, lowHalf(u)), periodHigh = clockPeriodFor(sweep, highHalf(u));
        const __m128d clockLow = _mm_div_pd(one, periodLow), clockHigh = _mm_div_pd(one, periodHigh);
        const __m128d twoClockLow = _mm_add_pd(clockLow, clockLow), twoClockHigh = _mm_add_pd(clockHigh, clockHigh);
        __m128 delay = toFloats(_mm_mul_pd(_mm_div_pd(stageCount, twoClockLow), rate),
                                _mm_mul_pd(_mm_div_pd(stageCount, twoClockHigh), rate));
        delay = _mm_min_ps(_mm_max_ps(delay, minimumDelay), maximumDelaySamples);

        // Third-order Lagrange read, taps one row nearer than the integer delay (as JUCE's delay line reads them).
        const __m128i whole = _mm_cvttps_epi32(delay);
        const __m128 fraction = _mm_add_ps(_mm_sub_ps(delay, _mm_cvtepi32_ps(whole)), oneF);
        alignas(16) std::int32_t firstRow[kNumLines];
        _mm_store_si128(reinterpret_cast<__m128i*>(firstRow), _mm_sub_epi32(whole, _mm_set1_epi32(1)));

        alignas(16) float taps[4][kNumLines];
        for (int k = 0; k < kNumLines; ++k)
        {
            int row = writeRow + firstRow[k];
            if (row >= numRows)
                row -= numRows;
            const float* tap = rows + row * kNumLines + k;
            taps[0][k] = tap[0];
            taps[1][k] = tap[kNumLines];
            taps[2][k] = tap[2 * kNumLines];
            taps[3][k] = tap[3 * kNumLines];
        }

        const __m128 d1 = _mm_sub_ps(fraction, oneF);
        const __m128 d2 = _mm_sub_ps(fraction, _mm_set1_ps(2.0f));
        const __m128 d3 = _mm_sub_ps(fraction, _mm_set1_ps(3.0f));
        const __m128 minusD1 = _mm_xor_ps(d1, _mm_set1_ps(-0.0f));
        const __m128 c1 = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(minusD1, d2), d3), _mm_set1_ps(6.0f));
        const __m128 c2 = _mm_mul_ps(_mm_mul_ps(d2, d3), _mm_set1_ps(0.5f));
        const __m128 c3 = _mm_mul_ps(_mm_mul_ps(minusD1, d3), _mm_set1_ps(0.5f));
        const __m128 c4 = _mm_div_ps(_mm_mul_ps(d1, d2), _mm_set1_ps(6.0f));
        const __m128 tail = _mm_add_ps(_mm_add_ps(_mm_mul_ps(load(taps[1]), c2), _mm_mul_ps(load(taps[2]), c3)),
                                       _mm_mul_ps(load(taps[3]), c4));
        const __m128 x = _mm_add_ps(_mm_mul_ps(load(taps[0]), c1), _mm_mul_ps(fraction, tail));

        // Clock-dependent reconstruction filter: the cutoff follows the BBD's Nyquist frequency.
        __m128 cutoffHz = ceilingHz;
        if (followClock)
        {
            const __m128 nyquistHz = _mm_mul_ps(_mm_mul_ps(toFloats(clockLow, clockHigh), _mm_set1_ps(0.5f)), scale);
            cutoffHz =
                select(_mm_cmplt_ps(nyquistHz, minimumCutoffHz), minimumCutoffHz, _mm_min_ps(nyquistHz, ceilingHz));
        }
        const __m128 piCutoff = _mm_mul_ps(piF, cutoffHz);
        const __m128 g = toFloats(orvane::simd::tan(_mm_mul_pd(lowHalf(piCutoff), inverseRate)),
                                  orvane::simd::tan(_mm_mul_pd(highHalf(piCutoff), inverseRate)));

        // Sample-and-hold at the clock: sample rate / clock (rate times period) samples per value, rounded to nearest
        // (ties to even).
        const __m128d maximumHold = _mm_set1_pd((double)kMaxHoldSamples);
        const __m128i holdLow = _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(_mm_mul_pd(rate, periodLow), one), maximumHold));
        const __m128i holdHigh =
            _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(_mm_mul_pd(rate, periodHigh), one), maximumHold));
        const __m128i holdLength = _mm_unpacklo_epi64(holdLow, holdHigh);

        // Eighth-order Butterworth low-pass as four TPT state-variable sections sharing one tangent.
        auto stage = [&](int k, __m128 in) noexcept
        {
            const __m128 gPlusDamping = _mm_add_ps(g, damping[k]);
            const __m128 h = _mm_div_ps(oneF, _mm_add_ps(oneF, _mm_mul_ps(g, gPlusDamping)));
            const __m128 hp = _mm_mul_ps(h, _mm_sub_ps(_mm_sub_ps(in, _mm_mul_ps(gPlusDamping, s1[k])), s2[k]));
            const __m128 bp = _mm_add_ps(_mm_mul_ps(g, hp), s1[k]);
            s1[k] = _mm_add_ps(_mm_mul_ps(g, hp), bp);
            const __m128 lp = _mm_add_ps(_mm_mul_ps(g, bp), s2[k]);
            s2[k] = _mm_add_ps(_mm_mul_ps(g, bp), lp);
            return lp;
        };

        const __m128 filtered = stage(0, x);

        // ">=" rather than "==": a hold length that shrank below the running count restarts the hold at once.
        counters = _mm_add_epi32(counters, _mm_set1_epi32(1));
        const __m128i restart = _mm_xor_si128(_mm_cmplt_epi32(counters, holdLength), _mm_set1_epi32(-1));
        counters = _mm_andnot_si128(restart, counters);
        held = select(_mm_castsi128_ps(restart), filtered, held);

        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(held, filtered), mix), filtered);
        for (int k = 1; k < kNumStageFilters; ++k)
            v = stage(k, v);

        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, v), shelf1);
        shelf1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, v), _mm_mul_ps(a1, y)), shelf2);
        shelf2 = _mm_sub_ps(_mm_mul_ps(b2, v), _mm_mul_ps(a2, y));

        const __m128 clipped = orvane::simd::atan(_mm_mul_ps(y, _mm_set1_ps(kSoftClipInputScale)));
        _mm_storeu_ps(output + kNumLines * i, _mm_mul_ps(clipped, _mm_set1_ps(kSoftClipOutputScale)));

        // Write after the read; the first rows are mirrored past the end for reads that straddle it.
        const __m128 in = _mm_loadu_ps(input + kNumLines * i);
        _mm_storeu_ps(rows + writeRow * kNumLines, in);
        if (writeRow < kInterpolationRows - 1)
            _mm_storeu_ps(rows + (writeRow + numRows) * kNumLines, in);
        writeRow = writeRow == 0 ? numRows - 1 : writeRow - 1;
    }

    for (int k = 0; k < kNumStageFilters; ++k)
    {
        _mm_store_ps(stageState1[(size_t)k].value.data(), s1[k]);
        _mm_store_ps(stageState2[(size_t)k].value.data(), s2[k]);
    }
    _mm_store_ps(heldValues.value.data(), held);
    _mm_store_si128(reinterpret_cast<__m128i*>(holdCounters.value.data()), counters);
    _mm_store_ps(shelfState1.value.data(), shelf1);
    _mm_store_ps(shelfState2.value.data(), shelf2);
}
