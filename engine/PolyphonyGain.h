#pragma once

#include "dsp/LinearRamp.h"

// The gain that keeps a full chord from overloading what follows the generator: 1 - 0.035 per held key (keys down and
// keys kept by the sustain pedal), down to its value at 28 keys so it never changes sign. Whenever the count changes
// the gain glides linearly to the new value over 20 ms, up or down alike.
class PolyphonyGain
{
public:
    static constexpr double kGainPerHeldKey = 0.035;
    static constexpr int kMaxCountedKeys = 28;
    static constexpr double kGlideSeconds = 0.02;

    // 1 - 0.035 x held keys, computed in double precision, with the count limited to 0..28.
    static float lawGain(int heldKeys) noexcept;

    PolyphonyGain();

    // Re-times the glide for the rate and ends any glide at its target.
    void prepare(double sampleRate) noexcept;
    void setHeldKeys(int heldKeys) noexcept;

    // Moves the glide on by `samples` and returns the gain reached.
    float advance(int samples) noexcept;

    float getCurrent() const noexcept { return ramp.getCurrent(); }
    float getTarget() const noexcept { return ramp.getTarget(); }

private:
    orvane::LinearRamp ramp;
};
