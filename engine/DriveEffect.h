#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/StateVariableFilter.h"

// Overdrive of the effect rack: sub-audio high-pass, gain 1 to 4, a rational soft clipper into the error function, and
// a low-pass tone filter, mixed with the dry signal.
class DriveEffect
{
public:
    DriveEffect();

    void prepare(double sampleRate);
    void reset();

    // d from 0 to 1 (the "Drive Amount" value squared); the gain before the clipper is 1 + 3d.
    void setDrive(float d) noexcept { driveAmount.setTarget(d); }
    // Normalised tone 0..1: low-pass cutoff 500 Hz * 10^v, gliding over 10 ms.
    void setTone(float v) noexcept;

    // Works in place. mix and enable are the value ramps of the unit's Mix and Enable parameters; each is stepped once
    // per sample (enable only while it moves). Skipped entirely while enable is settled at 0 or below.
    void process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                 orvane::LinearRamp& enable) noexcept;

private:
    orvane::StateVariableFilter highPass;
    orvane::StateVariableFilter toneFilter;
    orvane::LinearRamp driveAmount;
};
