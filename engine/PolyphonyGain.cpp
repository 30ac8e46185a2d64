#include "engine/PolyphonyGain.h"

#include <algorithm>
#include <cmath>
#include <iterator>

float PolyphonyGain::lawGain(int heldKeys) noexcept
{
    return static_cast<float>(1.0 - kGainPerHeldKey * std::clamp(heldKeys, 0, kMaxCountedKeys));
}

PolyphonyGain::PolyphonyGain()
{
    ramp.setCurrentAndTarget(target); // the law's gain with no key held
    restartHistory();
}

void PolyphonyGain::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    ramp.reset(newSampleRate, kGlideSeconds);
    ramp.setCurrentAndTarget(target);
    rising = false;
    restartHistory();
}

void PolyphonyGain::restartHistory() noexcept
{
    std::fill(std::begin(history), std::end(history), target);
    lowestFirst = 0;
    lowestEnd = 1;
    lowestIndex[0] = counter;
    lowestValue[0] = target;
}

void PolyphonyGain::setDelay(int samples) noexcept
{
    delay = std::clamp(samples, 0, kMaxDelaySamples);
}

void PolyphonyGain::setHeldKeys(int heldKeys) noexcept
{
    const float newTarget = lawGain(heldKeys);

    if (newTarget == target)
        return;

    const float now = currentCourse();
    target = newTarget;

    if (newTarget <= now)
    {
        // Keys added: the law's linear glide from wherever the gain stands.
        if (rising)
        {
            rising = false;
            ramp.setCurrentAndTarget(now);
        }
        ramp.setTarget(newTarget);
        return;
    }

    // Keys let go: a geometric climb, no faster than the fastest rise and no shorter than the glide.
    const double ratio = static_cast<double>(newTarget) / static_cast<double>(now);
    const double steps = std::max(std::floor(kGlideSeconds * sampleRate),
                                  std::ceil(20.0 * std::log10(ratio) / kFastestRiseDbPerSecond * sampleRate));
    riseStepsLeft = std::max(1, static_cast<std::int32_t>(steps));
    riseFactor = std::pow(ratio, 1.0 / riseStepsLeft);
    riseValue = now;
    rising = true;
}

float PolyphonyGain::nextCourse() noexcept
{
    if (!rising)
        return ramp.getNext();

    if (--riseStepsLeft > 0)
        return static_cast<float>(riseValue *= riseFactor);

    rising = false;
    ramp.setCurrentAndTarget(target);
    return target;
}

float PolyphonyGain::getNext() noexcept
{
    const float course = nextCourse();
    history[++counter & kMask] = course;

    // Running minimum over the last delay + 1 samples: a new value retires every kept value not below it.
    while (lowestEnd != lowestFirst && lowestValue[(lowestEnd - 1) & kMask] >= course)
        --lowestEnd;
    lowestIndex[lowestEnd & kMask] = counter;
    lowestValue[lowestEnd & kMask] = course;
    ++lowestEnd;

    while (counter - lowestIndex[lowestFirst & kMask] > static_cast<std::uint32_t>(delay))
        ++lowestFirst;

    return lowestValue[lowestFirst & kMask];
}
