/*
 * Builds five lookup waveforms and moves one shared phase through them at a per-read increment
 * derived from the rate and sample rate. The rate setters, tempo sync and prepare all recompute
 * these increments through updateIncrements. The readers wrap the phase via moveTo, interpolate a
 * table value, pass it through a one-pole smoother whose coefficients prepare derives, and mix in
 * the depth ramp. retrigger, nextStepIndex and advanceCycle rewrite the same phase with other
 * cycle lengths, so calling them between reads moves where the next read lands.
 */
#include "dsp/WavetableLfo.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float kMinRateHz = 0.01f;
constexpr double kStepCycle = 600.0;        // positions of one nextStepIndex cycle
constexpr float kStepRestartAbove = 700.0f; // nextStepIndex restarts beyond this position
constexpr double kSmootherCutoffHz = 100.0;
constexpr double kDepthRampSeconds = 0.01;
constexpr float kBeatsPerBar = 4.0f;
constexpr float kSecondsPerMinute = 60.0f;
// With kTableSize 1024 these are 512 and 256, which are the switch points of the triangle and
// square shapes.
constexpr int kHalfTable = WavetableLfo::kTableSize / 2;
constexpr int kQuarterTable = WavetableLfo::kTableSize / 4;
} // namespace

WavetableLfo::WavetableLfo()
{
    for (int table = 0; table < kNumTables; ++table)
        fillTable(table);

    // Until prepare runs, the increments come from the default 1 Hz rate at 44100 Hz.
    updateIncrements();
    depthRamp.setTarget(1.0f); // an unprepared oscillator fades its depth in from the ramp's start value
}

void WavetableLfo::setRandomSeed(juce::int64 seed) noexcept
{
    random.setSeed(seed);
    // Only the random table depends on the generator, so only that table is redrawn from the new
    // seed.
    fillTable(randomTable);
}

void WavetableLfo::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    rate = rateCopy;
    updateIncrements();
    depthRamp.reset(sampleRate, kDepthRampSeconds);

    normalisedCutoff = kSmootherCutoffHz / sampleRate;
    // This is a one-pole lowpass with b1 = exp(-2π·fc/fs) and a0 = 1 - b1, so its gain at DC is 1.
    // At 48000 Hz, normalisedCutoff is about 0.00208 and b1 is about 0.987.
    b1 = std::exp(-juce::MathConstants<double>::twoPi * normalisedCutoff);
    a0 = 1.0 - b1;
}

void WavetableLfo::updateIncrements() noexcept
{
    const double rateHz = static_cast<double>(rate);
    // This is the number of table positions per read. At 1 Hz and 44100 Hz it is 1024/44100 ≈
    // 0.0232, so one cycle takes 44100 reads.
    tableIncrement = static_cast<float>(kTableSize * rateHz / sampleRate);
    stepIncrement = static_cast<float>(kStepCycle * rateHz / sampleRate);
    cycleIncrement = static_cast<float>(rateHz * static_cast<double>(cycleLength) / sampleRate);
}

void WavetableLfo::setRate(float rateHz) noexcept
{
    // NaN never compares equal, so a NaN request always falls through to the clamp.
    if (rateHz == rateCopy)
        return;

    if (!(rateHz >= kMinRateHz)) // also catches NaN
        rateHz = kMinRateHz;

    rate = rateCopy = rateHz;
    updateIncrements();
}

// Zero, negative or NaN rates reach the increments unchanged; moveTo then pins a negative or
// undefined phase to 0.
void WavetableLfo::setRateUnclamped(float rateHz) noexcept
{
    rate = rateCopy = rateHz;
    updateIncrements();
}

void WavetableLfo::setTempoSync(float bpm, float newCyclesPerBar, bool force) noexcept
{
    if (bpm == tempo && newCyclesPerBar == cyclesPerBar && !force)
        return;

    tempo = bpm;
    cyclesPerBar = newCyclesPerBar;

    // One cycle per 4/4 bar at a multiplier of 1.
    const float syncedHz = newCyclesPerBar * bpm / (kBeatsPerBar * kSecondsPerMinute);
    // At 120 bpm and 2 cycles per bar this gives 2·120/240 = 1 Hz. setRate clamps a result below
    // 0.01 Hz, such as one from bpm 0.
    if (syncedHz != rateCopy)
        setRate(syncedHz);
}

void WavetableLfo::fillTable(int table) noexcept
{
    // Out-of-range indices are ignored, so any int may be passed.
    if (table < 0 || table >= kNumTables)
        return;

    float* t = tables[table];

    switch (table)
    {
        case sineTable:
        {
            constexpr float twoPi = juce::MathConstants<float>::twoPi;
            // The loop also fills the guard point k = kTableSize (sin 2π ≈ 0), so lerp at index
            // 1023 reads a continuous next value.
            for (int k = 0; k <= kTableSize; ++k)
                t[k] = std::sin(twoPi * static_cast<float>(k) / static_cast<float>(kTableSize));
            break;
        }
        case triangleTable:
            for (int k = 0; k < kTableSize; ++k)
            {
                float v;
                // Example: k = 256 gives (512 - 256)/256 = 1 and k = 768 gives -(1024 - 768)/256 =
                // -1.
                if (k < kQuarterTable)
                    v = static_cast<float>(k);
                else if (k < kHalfTable)
                    v = static_cast<float>(kHalfTable - k);
                else if (k < kHalfTable + kQuarterTable)
                    v = -static_cast<float>(k - kHalfTable);
                else
                    v = -static_cast<float>(kTableSize - k);
                t[k] = v / static_cast<float>(kQuarterTable);
            }
            t[kTableSize] = 0.0f;
            break;
        case sawTable:
            for (int k = 0; k < kTableSize; ++k)
                t[k] = 2.0f * static_cast<float>(k) / static_cast<float>(kTableSize - 1) - 1.0f;
            t[kTableSize] = 0.0f;
            break;
        case squareTable:
            for (int k = 0; k < kTableSize; ++k)
                t[k] = k < kHalfTable ? 1.0f : -1.0f;
            t[kTableSize] = 0.0f;
            break;
        case randomTable:
        {
            // These are two uniform levels in [-1, 1), one held for each half cycle. The guard
            // point repeats the second level, so the read at index 1023 never blends toward the
            // first.
            const float first = 2.0f * random.nextFloat() - 1.0f;
            const float second = 2.0f * random.nextFloat() - 1.0f;
            for (int k = 0; k < kTableSize; ++k)
                t[k] = k < kHalfTable ? first : second;
            t[kTableSize] = second;
            break;
        }
        default:
            break;
    }
}

void WavetableLfo::retrigger(int reads) noexcept
{
    // holdPosition counts this down on bipolar and unipolar reads and substitutes startIndex when
    // it reaches 0.
    holdCountdown = reads;

    // Place the phase so that it lands on the start index after the given number of reads.
    const float cycles = static_cast<float>(reads) * tableIncrement / static_cast<float>(kTableSize);
    // Example: 100 reads at increment 2.56 make 0.25 cycle, so the position is 1024 - 256 = 768
    // with startIndex 0. After 100 reads the phase reaches 1024 and wraps to 0.
    const float f = cycles - std::floor(cycles);
    const int position =
        static_cast<int>(static_cast<float>(kTableSize) - f * static_cast<float>(kTableSize) + startIndex);
    // The modulo maps the position 1024, reached when f is 0, back to 0.
    phase = static_cast<float>(position % kTableSize);
}

float WavetableLfo::getNextCentred(int waveform) noexcept
{
    moveTo(waveform, phase);
    float x = tableValue(waveform, true, true);

    float rest;
    if (waveform == randomTable)
    {
        // depthRamp.getNext is called here and again below, so the random waveform draws two ramp
        // values per read.
        const float firstDepth = depthRamp.getNext();
        x *= firstDepth;
        rest = ((1.0f - firstDepth) * restLevel + 1.0f) * 0.5f;
    }
    else
    {
        switch (waveform)
        {
            case 0:
                // rest is the unipolar value at startIndex; sine at index 0 gives (0 + 1)/2 = 0.5.
                rest = (tables[sineTable][startIndex] + 1.0f) * 0.5f;
                break;
            case 1:
                rest = (tables[triangleTable][startIndex] + 1.0f) * 0.5f;
                break;
            case 2:
            case 6:
                rest = (tables[sawTable][startIndex] + 1.0f) * 0.5f;
                break;
            case 3:
            case 5:
                rest = (tables[squareTable][startIndex] + 1.0f) * 0.5f;
                break;
            case 7:
                // Inverted shapes mirror the value: saw at index 0 is -1, so rest is (1 + 1)/2 =
                // 1.
                rest = (1.0f - tables[sawTable][startIndex]) * 0.5f;
                break;
            case 8:
                rest = (1.0f - tables[triangleTable][startIndex]) * 0.5f;
                break;
            default:
                rest = 0.5f;
                break;
        }
    }

    const float y = static_cast<float>((smooth(x) + 1.0) * 0.5);
    const float d = depthRamp.getNext();
    // At depth 0 the output rests at the table's value at the start index.
    lastOutput = y * d + (1.0f - d) * rest;
    return lastOutput;
}

void WavetableLfo::advanceBy(int waveform, int reads) noexcept
{
    // Each skipped read still runs moveTo, so the random table refills at wraps, and it still runs
    // the smoother, but it draws no depth value.
    for (int i = 0; i < reads; ++i)
    {
        moveTo(waveform, phase);
        smooth(tableValue(waveform, false, false));
    }

    // Zero reads leave lastOutput unchanged.
    if (reads > 0)
        lastOutput = static_cast<float>((smootherState + 1.0) * 0.5);
}

float WavetableLfo::nextStepIndex() noexcept
{
    float p = phase;
    // Example: a phase of 600.3 becomes 0.3, and the method returns 0.
    if (p >= static_cast<float>(kStepCycle))
        p -= static_cast<float>(kStepCycle);
    if (p > kStepRestartAbove)
        p = 0.0f;

    phase = p + stepIncrement;
    return std::floor(p);
}

float WavetableLfo::advanceCycle(float length) noexcept
{
    // cycleIncrement scales with the length, so a new length recomputes the increments.
    if (length != cycleLength)
    {
        cycleLength = length;
        updateIncrements();
    }

    float p = phase;
    if (p >= length)
        p -= length;

    // This sets the same index and fraction state that lerp reads; the method returns the previous
    // output unchanged.
    index = static_cast<std::int32_t>(p);
    fraction = p - static_cast<float>(index);
    phase = p + stepIncrement;
    return lastOutput;
}
} // namespace orvane
