#pragma once

#include <cmath>
#include <cstdint>

namespace orvane
{
// Glides one value to a new target over a fixed number of steps and lands exactly on it.
class LinearRamp
{
public:
    // Ends any running ramp at its target; every later ramp takes floor(timeSeconds * sampleRate) steps.
    void reset(double newSampleRate, double rampTimeSeconds) noexcept
    {
        sampleRate = newSampleRate;
        length = static_cast<std::int32_t>(std::floor(rampTimeSeconds * newSampleRate));
        current = target;
        countdown = -1;
    }

    void setTarget(float value) noexcept
    {
        if (value == target) // a NaN on either side compares unequal and starts a ramp
            return;

        target = value;
        countdown = length;

        if (length > 0)
            step = (value - current) / static_cast<float>(length);
        else
            current = value;
    }

    void setCurrentAndTarget(float value) noexcept
    {
        current = target = value;
        countdown = -1;
    }

    float getNext() noexcept
    {
        if (countdown <= 0)
            return target;

        if (--countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    bool isActive() const noexcept { return countdown > 0; }
    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return current; }
    double getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getLength() const noexcept { return length; }

private:
    double sampleRate = 44100.0;
    float current = 0.01f;
    float target = 0.01f;
    float step = 0.0f;
    std::int32_t countdown = -1;
    std::int32_t length = 441; // 0.01 s at 44100 Hz
};
} // namespace orvane
