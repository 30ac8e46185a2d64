/*
 * Advances a phase per read by an increment of 256 positions times the rate over the sample rate.
 * When the phase reaches 256, the next read wraps it and steps the index according to the mode.
 * Every read returns (index + offset) modulo count, divided by count − 1. The setters keep rate
 * and increment in step, and prepare rebuilds the increment for a new sample rate.
 */
#include "dsp/LfoVowel.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float kMinRateHz = 0.01f;
constexpr float kBeatsPerBar = 4.0f;
constexpr float kSecondsPerMinute = 60.0f;
} // namespace

LfoVowel::LfoVowel() {}

void LfoVowel::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    rate = rateCopy;
    updateIncrement();
}

void LfoVowel::updateIncrement() noexcept
{
    // 1 Hz at 44100 Hz is about 0.0058 positions per read, so one step per 44100 reads.
    increment = static_cast<float>(static_cast<double>(kCyclePositions) * static_cast<double>(rate) / sampleRate);
}

void LfoVowel::setRate(float rateHz) noexcept
{
    // The equality check runs before clamping, so NaN always passes on to the clamp.
    if (rateHz == rateCopy)
        return;

    // Zero, negative and NaN rates become 0.01 Hz.
    if (!(rateHz > 0.0f)) // also catches NaN
        rateHz = kMinRateHz;

    rate = rateCopy = rateHz;
    updateIncrement();
}

void LfoVowel::setRateUnclamped(float rateHz) noexcept
{
    rate = rateCopy = rateHz;
    updateIncrement();
}

void LfoVowel::setTempoSync(float bpm, float cyclesPerBar) noexcept
{
    // A bar is four beats: 120 bpm at one cycle per bar gives 120 / 240 = 0.5 Hz.
    setRate(cyclesPerBar * bpm / (kBeatsPerBar * kSecondsPerMinute));
}

void LfoVowel::step(int mode) noexcept
{
    switch (mode)
    {
        case up:
            if (++index > maxIndex)
                index = 0;
            break;
        case down:
            if (--index < 0)
                index = maxIndex;
            break;
        case upAndDown:
        case downAndUp:
        {
            // "turned" flips the starting direction: rising first for upAndDown, falling first for downAndUp.
            const bool rising = (mode == upAndDown) != turned;
            const int next = rising ? index + 1 : index - 1;
            // At an end the direction flips and the index moves back one, so ends are not
            // repeated: with maxIndex 3 the walk is 0, 1, 2, 3, 2, 1, 0, 1.
            if (rising ? next > maxIndex : next < 0)
            {
                turned = !turned;
                index = rising ? index - 1 : index + 1;
            }
            else
            {
                index = next;
            }
            break;
        }
        case randomStep:
            // Any index from 0 to maxIndex, possibly the current one again.
            index = random.nextInt(maxIndex + 1);
            break;
        default:
            break;
    }
}

float LfoVowel::getNextValue(int mode) noexcept
{
    float p = phase;

    // The step comes on the first read after the phase reaches 256, and only one cycle is removed
    // per read.
    if (p >= kCyclePositions)
    {
        p -= kCyclePositions;
        phase = p;
        step(mode);
    }

    integerPart = static_cast<std::int32_t>(p);
    fraction = p - static_cast<float>(integerPart);
    phase = p + increment;

    // With count 10, offset 0 and index 1 the value is 1/9, about 0.111.
    return static_cast<float>((index + offset) % count) / static_cast<float>(count - 1);
}

void LfoVowel::retrigger(int reads, int mode) noexcept
{
    holdCount = reads;

    // With increment 1 and 384 reads, cycles is 1.5: the phase becomes 128 and the index (10 − 1 −
    // 1) % 10 = 8. A whole number of cycles sets the phase to exactly 256, so the next read steps
    // at once.
    const float cycles = static_cast<float>(reads) * increment / kCyclePositions;
    const float whole = std::floor(cycles);
    phase = kCyclePositions - (cycles - whole) * kCyclePositions;
    index = (count - 1 - static_cast<int>(whole)) % count;

    if (mode == down || mode == downAndUp)
        ++index;
}
} // namespace orvane
