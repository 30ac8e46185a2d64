#include "engine/GeneratorSection.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <iterator>

namespace
{
constexpr float kTopSlotHalfPeriodUnits = 588493.375f; // half period of slot 127 at A = 1 Hz, 1 Hz rate, 2^24 units
constexpr float kSemitoneRatio = 1.0594631f;
constexpr float kTopKeyNyquistFraction = 0.45f;
constexpr float kLevelToTarget = 1.0f / 268435456.0f; // 2^-28
constexpr float kIntegratorLeak = 0.999f;
constexpr float kSweepSilence = 0.00012207031f; // 2^-13
constexpr int kTopOctaves = 3;
constexpr int kOctaveSlots = 12;
constexpr int kImpulseCentreTap = 7;
constexpr int kMaxChainSlots = 11; // three top octaves and up to eight divider stages

constexpr float kLogIntegratorLeak = -0.0010005003f; // ln 0.999

static_assert(kMaxChainSlots * kOctaveSlots ==
                  GeneratorSection::EdgeWeights::kEdgeWeightPad + GeneratorSection::kNumSlots,
              "the padded edge weights hold exactly one row of twelve per chain step");

// What the leaky integrator keeps of a value after the given number of samples.
float leakOver(float samples) noexcept
{
    return std::exp(kLogIntegratorLeak * samples);
}

// Band-limited impulse: 0.86 * sinc(0.86 t) under a four-term cosine window 8.5 samples wide, cut at 0.43 of the rate.
struct ImpulseTable
{
    alignas(16) float taps[GeneratorSection::kImpulsePhases][GeneratorSection::kImpulseTaps];

    ImpulseTable()
    {
        constexpr double kCutoff = 0.86;
        constexpr double kWindowHalfWidth = 8.5;
        const double pi = 3.14159265358979323846;

        for (int r = 0; r < GeneratorSection::kImpulsePhases; ++r)
        {
            for (int j = 0; j < GeneratorSection::kImpulseTaps; ++j)
            {
                const double t = static_cast<double>(j - kImpulseCentreTap) - r / 256.0;
                const double x = kCutoff * t;
                const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
                const double u = pi * t / kWindowHalfWidth;
                const double window =
                    0.3478124 + 0.4793081 * std::cos(u) + 0.1563722 * std::cos(2.0 * u) + 0.0165073 * std::cos(3.0 * u);
                taps[r][j] = static_cast<float>(kCutoff * sinc * window);
            }
        }
    }
};

const ImpulseTable kImpulseTable;

int countTrailingOnes(std::uint32_t value) noexcept
{
    return value == 0xffffffffu ? 32 : __builtin_ctz(~value);
}
} // namespace

const float* GeneratorSection::impulseRow(int row) noexcept
{
    return kImpulseTable.taps[row & (kImpulsePhases - 1)];
}

float GeneratorSection::envelopeCoefficient(float timeSeconds, float sampleRateHz) noexcept
{
    const float t = std::isfinite(timeSeconds) ? std::max(timeSeconds, 0.0f) : 0.0f;
    const double rendersPlusOne = 0.0625 * static_cast<double>(sampleRateHz) * t + 1.0;
    return static_cast<float>(1.0 - std::pow(0.1, 1.0 / rendersPlusOne));
}

GeneratorSection::GeneratorSection()
{
    for (int i = 0; i < kNumOscillators; ++i)
        oscillators[i].dividerMask = i < 8 ? 255 : 127; // the four lowest pitch classes have one divider stage fewer

    setReferencePitch(440.0f);
    setEnvelopeTimes(attackTimeSeconds, releaseTimeSeconds, killTimeSeconds);
}

void GeneratorSection::setSampleRate(float newSampleRateHz) noexcept
{
    if (!(std::isfinite(newSampleRateHz) && newSampleRateHz > 0.0f))
        return;

    sampleRateHz = newSampleRateHz;

    int scaleSteps = 0;
    while (scaleSteps < kMaxTimeScaleSteps && sampleRateHz > kFinestTimeBaseMaxRateHz * float(1 << scaleSteps))
        ++scaleSteps;

    const int newShift = 24 - scaleSteps;

    if (newShift != timeShift)
    {
        timeShift = newShift;
        ringSamples = kBaseRingSamples << scaleSteps;
        std::fill(std::begin(ring), std::end(ring), 0.0f);
        std::fill(std::begin(edgeCorrection), std::end(edgeCorrection), 0.0f);
        blockTime = 0;

        for (auto& oscillator : oscillators)
            oscillator.nextEdge = 0;
    }

    setReferencePitch(referencePitchHz);
    setEnvelopeTimes(attackTimeSeconds, releaseTimeSeconds, killTimeSeconds);
}

void GeneratorSection::setReferencePitch(float referencePitch) noexcept
{
    if (!(std::isfinite(referencePitch) && referencePitch > 0.0f))
        referencePitch = 440.0f;

    referencePitchHz = referencePitch;

    const std::int32_t oneSample = 1 << timeShift;
    // Bounds beyond the 1..2^31 law: eight half periods must stay below 2^31 units (the signed time comparison), and
    // a pitch so high that an oscillator would step more than twice per sample is cut there to bound the work.
    const float maxHalfPeriod = 268435456.0f; // 2^28
    const float minHalfPeriod = static_cast<float>(oneSample) / 16.0f;
    const float unitScale = std::ldexp(1.0f, timeShift - 24);

    float base = kTopSlotHalfPeriodUnits * sampleRateHz / referencePitchHz;

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const float c = std::isfinite(cents[i]) ? cents[i] : 0.0f;
        const float p = std::exp2(-c / 1200.0f) * base * unitScale;

        if (std::isfinite(p) && p >= 1.0f && p <= 2147483648.0f)
            oscillators[i].halfPeriod = static_cast<std::int32_t>(std::clamp(p, minHalfPeriod, maxHalfPeriod));
        else
            oscillators[i].halfPeriod = oneSample;

        base *= kSemitoneRatio;
    }

    const float topKeyFloat = std::log2(kTopKeyNyquistFraction * sampleRateHz / referencePitchHz) * 12.0f + 69.0f;
    setTopKey(static_cast<std::int32_t>(std::clamp(topKeyFloat, 0.0f, static_cast<float>(kNumSlots))));
}

void GeneratorSection::setTopKey(std::int32_t newTopKey) noexcept
{
    newTopKey = std::clamp(newTopKey, 0, kNumSlots);

    if (newTopKey == topKey)
        return;

    topKey = newTopKey;

    for (int slot = topKey; slot < kNumSlots; ++slot)
        envelope[slot] = target[slot] = 0.0f;
}

void GeneratorSection::copyTimingFrom(const GeneratorSection& other) noexcept
{
    std::copy(std::begin(other.oscillators), std::end(other.oscillators), std::begin(oscillators));
    setTopKey(other.topKey);
    blockTime = other.blockTime;
}

void GeneratorSection::setEnvelopeTimes(float attackSeconds, float releaseSeconds, float killSeconds) noexcept
{
    attackTimeSeconds = attackSeconds;
    releaseTimeSeconds = releaseSeconds;
    killTimeSeconds = killSeconds;
    attackCoefficient = envelopeCoefficient(attackSeconds, sampleRateHz);
    releaseCoefficient = envelopeCoefficient(releaseSeconds, sampleRateHz);
    killCoefficient = envelopeCoefficient(killSeconds, sampleRateHz);
}

float GeneratorSection::targetOf(std::int32_t slotLevel) const noexcept
{
    return static_cast<float>(slotLevel) * kLevelToTarget * heldGain;
}

void GeneratorSection::addToLevel(int slot, std::int32_t delta) noexcept
{
    level[slot] += delta;
    target[slot] = targetOf(level[slot]);
}

void GeneratorSection::clearLevels(bool clearEnvelopes) noexcept
{
    std::fill(std::begin(level), std::end(level), 0);
    std::fill(std::begin(target), std::end(target), 0.0f);

    if (clearEnvelopes)
        std::fill(std::begin(envelope), std::end(envelope), 0.0f);
}

void GeneratorSection::lowerEnvelopesToTargets() noexcept
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        envelope[slot] = std::min(envelope[slot], target[slot]);
}

// A slot steps by its new level only at its next edge. Scaling the whole square wave instead means moving its present
// value by the change times where it stands in its cycle: a square wave of level L with half period P samples sits,
// through the integrator's leak, at +-L / (1 + leak^P) right after an edge and decays from there. The move goes in
// with the oscillator's next edge group. At its start the three top octaves have been low for a whole half period;
// divider stage j is high while bit j of the counter is clear (it fell last), for as many groups as the counter's
// lower bits count since.
void GeneratorSection::computeEdgeWeights(EdgeWeights& weights) const noexcept
{
    // Lane j of a row is oscillator 11 - j, so that a row is its twelve slots in rising order.
    const float samplesPerUnit = std::ldexp(1.0f, -timeShift);
    alignas(16) float halfPeriodLeak[kNumOscillators];
    alignas(16) std::int32_t counters[kNumOscillators];

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const int lane = kNumOscillators - 1 - i;
        halfPeriodLeak[lane] = leakOver(static_cast<float>(oscillators[i].halfPeriod) * samplesPerUnit);
        counters[lane] = oscillators[i].dividerCounter;
    }

    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const int topRow = EdgeWeights::kEdgeWeightPad + kNumSlots - kOctaveSlots;

    for (int lane = 0; lane < kNumOscillators; lane += 4)
    {
        float* column = weights.perSlot + topRow + lane;
        const __m128i counter = _mm_load_si128(reinterpret_cast<const __m128i*>(counters + lane));
        __m128 power = _mm_load_ps(halfPeriodLeak + lane); // leak^(2^k half periods) for chain step k

        // Top octave k is low for 2^k half periods before the group.
        for (int k = 0; k < kTopOctaves; ++k)
        {
            _mm_store_ps(column - kOctaveSlots * k, _mm_xor_ps(signBit, _mm_div_ps(power, _mm_add_ps(one, power))));
            power = _mm_mul_ps(power, power);
        }

        // Stage j holds for 2^j groups; it last moved (counter mod 2^j) + 1 groups before the next one. The lowest
        // stage of the four lowest pitch classes lands in the pad: those chains have one stage fewer.
        const __m128 groupLeak = power;
        __m128 earlierGroupsLeak = one; // leak over (counter mod 2^j) groups

        for (int stage = 0; stage + kTopOctaves < kMaxChainSlots; ++stage)
        {
            const __m128 fellLast = _mm_castsi128_ps(
                _mm_cmpeq_epi32(_mm_and_si128(counter, _mm_set1_epi32(1 << stage)), _mm_setzero_si128()));
            const __m128 move = _mm_div_ps(_mm_mul_ps(earlierGroupsLeak, groupLeak), _mm_add_ps(one, power));
            _mm_store_ps(column - kOctaveSlots * (stage + kTopOctaves),
                         _mm_xor_ps(move, _mm_andnot_ps(fellLast, signBit)));

            // Bit j of the counter adds 2^j groups for the stages above.
            earlierGroupsLeak = _mm_or_ps(_mm_and_ps(fellLast, earlierGroupsLeak),
                                          _mm_andnot_ps(fellLast, _mm_mul_ps(earlierGroupsLeak, power)));
            power = _mm_mul_ps(power, power);
        }
    }
}

void GeneratorSection::setHeldGain(float gain, const EdgeWeights& weights) noexcept
{
    if (gain == heldGain)
        return;

    const float ratio = gain / heldGain;
    heldGain = gain;

    // The envelope's share of the keys held changes with the gain: all of it while it rises to its target, else the
    // target itself, so what lies above moves by exactly as much as the target and a settled slot stays on it. Each
    // change, weighted, goes into its oscillator's next edge group.
    constexpr int kPad = EdgeWeights::kEdgeWeightPad;
    alignas(16) float edgeMove[kPad + kNumSlots];
    _mm_store_ps(edgeMove, _mm_setzero_ps());

    const __m128 scale = _mm_set1_ps(ratio);
    const __m128 levelToTarget = _mm_set1_ps(kLevelToTarget);
    const __m128 gains = _mm_set1_ps(gain);
    const __m128i topKeys = _mm_set1_epi32(topKey);
    const __m128i four = _mm_set1_epi32(4);
    __m128i slots = _mm_setr_epi32(0, 1, 2, 3);

    for (int slot = 0; slot < kNumSlots; slot += 4)
    {
        const __m128 e = _mm_load_ps(envelope + slot);
        const __m128 t = _mm_load_ps(target + slot);
        const __m128 levels = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(level + slot)));
        const __m128 belowTopKey = _mm_castsi128_ps(_mm_cmplt_epi32(slots, topKeys)); // slots above stay silent
        const __m128 nt = _mm_and_ps(belowTopKey, _mm_mul_ps(_mm_mul_ps(levels, levelToTarget), gains));
        const __m128 rising = _mm_cmplt_ps(e, t);
        const __m128 moved = _mm_or_ps(_mm_and_ps(rising, _mm_mul_ps(e, scale)),
                                       _mm_andnot_ps(rising, _mm_add_ps(e, _mm_sub_ps(nt, t))));
        _mm_store_ps(edgeMove + kPad + slot,
                     _mm_mul_ps(_mm_sub_ps(moved, e), _mm_load_ps(weights.perSlot + kPad + slot)));
        _mm_store_ps(envelope + slot, moved);
        _mm_store_ps(target + slot, nt);
        slots = _mm_add_epi32(slots, four);
    }

    // Each oscillator's chain has one slot per row of twelve, lane 11 - i for oscillator i.
    alignas(16) float correction[kNumOscillators];

    for (int lane = 0; lane < kNumOscillators; lane += 4)
    {
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < kMaxChainSlots; ++k)
            sum = _mm_add_ps(sum, _mm_load_ps(edgeMove + kPad + kNumSlots - kOctaveSlots * (k + 1) + lane));
        _mm_store_ps(correction + lane, sum);
    }

    for (int i = 0; i < kNumOscillators; ++i)
        edgeCorrection[i] += correction[kNumOscillators - 1 - i];
}

void GeneratorSection::stepEnvelopes() noexcept
{
    const float releaseNow = countdown > 0 ? killCoefficient : releaseCoefficient;

    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const float d = target[slot] - envelope[slot];
        envelope[slot] += std::max(d, 0.0f) * attackCoefficient + std::min(d, 0.0f) * releaseNow;
    }

    // One slot per render is checked for a finished release, so tails end at exact zero instead of denormals.
    sweepIndex = (sweepIndex + 1) & (kNumSlots - 1);

    if (target[sweepIndex] <= 0.0f && envelope[sweepIndex] < kSweepSilence)
        envelope[sweepIndex] = 0.0f;

    if (countdown > 0)
        --countdown;
}

void GeneratorSection::insertImpulse(std::uint32_t time, float weight) noexcept
{
    const auto position = static_cast<int>(time >> timeShift);
    const float* taps = kImpulseTable.taps[(time >> (timeShift - 8)) & (kImpulsePhases - 1)];
    float* destination = ring + position;

    for (int j = 0; j < kImpulseTaps; ++j)
        destination[j] += taps[j] * weight;
}

void GeneratorSection::stepOscillator(int index) noexcept
{
    Oscillator& oscillator = oscillators[index];
    const int topSlot = kNumSlots - 1 - index;
    const float a = envelope[topSlot];
    const float b = envelope[topSlot - kOctaveSlots];
    const float c = envelope[topSlot - 2 * kOctaveSlots];
    const int stages = oscillator.dividerMask == 255 ? 8 : 7;
    const int firstStageSlot = topSlot - kTopOctaves * kOctaveSlots;

    // Counting up: the trailing one bits of the counter are the stages that fall, the next bit is the one that rises.
    const auto counter = static_cast<std::uint32_t>(oscillator.dividerCounter);
    const int falling = countTrailingOnes(counter);
    oscillator.dividerCounter =
        static_cast<std::int32_t>((counter + 1u) & static_cast<std::uint32_t>(oscillator.dividerMask));

    float f = a + b + c + edgeCorrection[index];
    edgeCorrection[index] = 0.0f;

    for (int j = 0, n = std::min(falling, stages); j < n; ++j)
        f += envelope[firstStageSlot - kOctaveSlots * j];

    if (falling < stages)
        f -= envelope[firstStageSlot - kOctaveSlots * falling];

    // The three top octaves toggle every 1, 2 and 4 half periods inside the group; silent octaves emit nothing.
    const auto h = static_cast<std::uint32_t>(oscillator.halfPeriod);
    const std::uint32_t t = oscillator.nextEdge;

    if (a != 0.0f) // also true for a NaN
    {
        const float weights[8] = {f, -a, a - b, -a, a + b - c, -a, a - b, -a};

        for (std::uint32_t k = 0; k < 8; ++k)
            insertImpulse(t + k * h, weights[k]);
    }
    else if (b != 0.0f)
    {
        insertImpulse(t, f);
        insertImpulse(t + 2u * h, -b);
        insertImpulse(t + 4u * h, b - c);
        insertImpulse(t + 6u * h, -b);
    }
    else if (c != 0.0f)
    {
        insertImpulse(t, f);
        insertImpulse(t + 4u * h, -c);
    }
    else if (f != 0.0f)
    {
        insertImpulse(t, f);
    }

    oscillator.nextEdge = t + 8u * h;
}

void GeneratorSection::render(float* output) noexcept
{
    stepEnvelopes();

    const std::uint32_t start = blockTime;
    blockTime += static_cast<std::uint32_t>(kRenderSamples) << timeShift;
    const std::uint32_t end = blockTime;

    for (int i = 0; i < kNumOscillators; ++i)
    {
        Oscillator& oscillator = oscillators[i];

        if (oscillator.halfPeriod <= 0)
        {
            oscillator.halfPeriod = 1 << timeShift;
            oscillator.nextEdge = end;
            continue;
        }

        while (static_cast<std::int32_t>(oscillator.nextEdge - end) < 0)
            stepOscillator(i);
    }

    const auto position = static_cast<int>(start >> timeShift);

    if (position == 0)
    {
        for (int n = 0; n < kImpulseTaps; ++n)
        {
            ring[n] += ring[ringSamples + n];
            ring[ringSamples + n] = 0.0f;
        }
    }

    float y = integrator;

    for (int n = 0; n < kRenderSamples; ++n)
    {
        y = kIntegratorLeak * y + ring[position + n];
        ring[position + n] = 0.0f;
        output[n] = y;
    }

    integrator = y;
}
