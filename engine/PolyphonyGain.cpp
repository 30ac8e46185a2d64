/*
 * Maps the held-key count to a gain and glides toward it: setHeldKeys retargets the ramp, and
 * advance steps it once per sample of a block.
 */
#include "engine/PolyphonyGain.h"

#include <algorithm>

float PolyphonyGain::lawGain(int heldKeys) noexcept
{
    // Example: 28 keys or more give 1 - 0.98 = 0.02.
    return static_cast<float>(1.0 - kGainPerHeldKey * std::clamp(heldKeys, 0, kMaxCountedKeys));
}

PolyphonyGain::PolyphonyGain()
{
    ramp.setCurrentAndTarget(lawGain(0));
}

void PolyphonyGain::prepare(double sampleRate) noexcept
{
    ramp.reset(sampleRate, kGlideSeconds);
}

void PolyphonyGain::setHeldKeys(int heldKeys) noexcept
{
    ramp.setTarget(lawGain(heldKeys));
}

float PolyphonyGain::advance(int samples) noexcept
{
    if (!ramp.isActive())
        return ramp.getTarget();

    for (int n = 0; n < samples; ++n)
        ramp.getNext();

    return ramp.getCurrent();
}
