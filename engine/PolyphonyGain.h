#pragma once

#include "dsp/LinearRamp.h"

#include <cstdint>

// The gain that keeps a full chord from overloading the output: 1 - 0.035 per held key (keys down and keys kept by the
// sustain pedal), down to its value at 28 keys so it never changes sign.
//
// Its course follows the held keys as they are rendered: when keys are added it glides to the new value linearly over
// 20 ms; when keys are let go it climbs back geometrically, at most 1 dB per millisecond and over no less than the
// same 20 ms, while the release tails of the keys let go are lowered by as much in the generator, so they go on at the
// level they had (DivideDownGenerator::holdReleaseTails).
//
// What follows the generator may delay its sound by up to `delay` samples before the gain is applied (the ensemble's
// lines). The gain handed out for a sample is therefore the lowest the course took over the last `delay` samples: a
// fall takes effect at once, a climb only once everything rendered before it has come through.
class PolyphonyGain
{
public:
    static constexpr double kGainPerHeldKey = 0.035;
    static constexpr int kMaxCountedKeys = 28;
    static constexpr double kGlideSeconds = 0.02;
    static constexpr double kFastestRiseDbPerSecond = 1000.0;
    static constexpr int kHistorySamples = 4096;
    static constexpr int kMaxDelaySamples = kHistorySamples / 2 - 1;

    // 1 - 0.035 x held keys, computed in double precision, with the count limited to 0..28.
    static float lawGain(int heldKeys) noexcept;

    PolyphonyGain();

    // Ends any glide or climb at its target.
    void prepare(double sampleRate) noexcept;
    void setHeldKeys(int heldKeys) noexcept;
    // Samples between rendering a sound and applying the gain to it, at most kMaxDelaySamples.
    void setDelay(int samples) noexcept;

    // Advances the course by one sample and returns the gain to apply to the output sample rendered now.
    float getNext() noexcept;
    // The course `samplesAgo` samples before the last getNext (0 to kMaxDelaySamples).
    float getCourse(int samplesAgo) const noexcept
    {
        return history[(counter - static_cast<std::uint32_t>(samplesAgo)) & kMask];
    }

    float getTarget() const noexcept { return target; }

private:
    static constexpr std::uint32_t kMask = kHistorySamples - 1;

    float nextCourse() noexcept;
    float currentCourse() const noexcept { return rising ? static_cast<float>(riseValue) : ramp.getCurrent(); }
    void restartHistory() noexcept;

    orvane::LinearRamp ramp; // the glide when keys are added
    double sampleRate = 44100.0;
    float target = 1.0f;
    bool rising = false;
    double riseValue = 1.0, riseFactor = 1.0;
    std::int32_t riseStepsLeft = 0;

    // The course of the last kHistorySamples samples, and the running minimum over the delay: indices and values of
    // the samples that can still become the window's lowest, in rising order of both.
    int delay = 0;
    std::uint32_t counter = 0;
    float history[kHistorySamples] = {};
    std::uint32_t lowestIndex[kHistorySamples] = {};
    float lowestValue[kHistorySamples] = {};
    std::uint32_t lowestFirst = 0, lowestEnd = 0;
};
