#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/WavetableLfo.h"

#include <array>
#include <cstdint>

// Sixteen first-order all-pass stages per channel sharing one coefficient, swept by a sine LFO between 80 Hz and
// 8000 Hz, with a saturated and low-passed feedback path from the last stage back to the input.
class PhaserEffect
{
public:
    static constexpr std::int32_t kMaxStages = 16;

    PhaserEffect();

    void prepare(double sampleRate);
    void reset();

    // Feedback gain, -0.99 to 0.99.
    void setFeedback(float gain) noexcept { feedback.setTarget(gain); }
    // Sweep rate in Hz (at least 0.01 Hz).
    void setRate(float rateHz) noexcept { sweepLfo.setRate(rateHz); }

    // Works in place. mix and enable are the value ramps of the unit's Mix and Enable parameters; each is stepped once
    // per sample (enable only while it moves). Skipped entirely while enable is settled at 0 or below.
    void process(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                 orvane::LinearRamp& enable) noexcept;

private:
    // The state of each stage, kMaxStages per channel.
    using StageChain = std::array<float, kMaxStages>;

    // Samples of the feed-forward path are staged in chunks of this many.
    static constexpr int kChunkSamples = 64;

    // H(z) = (-d + z^-1) / (1 - d z^-1), all stages of one channel with coefficient d.
    static float processChain(StageChain& chain, float x, float d) noexcept;

    void processWithFeedback(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                             orvane::LinearRamp& enable, bool crossfade) noexcept;
    void processWithoutFeedback(float* left, float* right, int numSamples, orvane::LinearRamp& mix,
                                orvane::LinearRamp& enable, bool crossfade) noexcept;
    // Runs both cascades over a chunk with sample i's coefficient at pairedCoefficients[2 (i + kMaxStages)] and
    // [2 (i + kMaxStages) + 1]; the outputs replace the inputs.
    void runCascadesSkewed(float* left, float* right, const float* pairedCoefficients, int numSamples) noexcept;
    // The next sample's coefficient: the sweep, the depth and the mix's ramps advance one step.
    float nextCoefficient() noexcept;
    // Wet and dry mixed, then crossfaded against the input while the unit is switched.
    static void mixOutput(float& outL, float& outR, float yL, float yR, float xL, float xR, float m, float e,
                          bool crossfade) noexcept;

    orvane::LinearRamp feedback;
    orvane::LinearRamp depth;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    orvane::WavetableLfo sweepLfo;
    StageChain stagesLeft{};
    StageChain stagesRight{};
    orvane::StateVariableFilter feedbackLowPass;
    double sampleRate = 44100.0;
};
