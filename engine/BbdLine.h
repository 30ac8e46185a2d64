#pragma once

#include "dsp/IIRFilter.h"
#include "dsp/StateVariableTPTFilter6.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

// One bucket-brigade delay chip and its clock: the delay follows the clock (stages / (2 * clock)), a reconstruction
// low-pass follows the clock's Nyquist frequency, a sample-and-hold runs at the clock rate, a gentle low shelf and a
// soft clipper colour the output.
class BbdLine
{
public:
    static constexpr int kNumStageFilters = 4;

    explicit BbdLine(int maximumDelaySamples);

    void prepare(int maximumBlockSize, int numChannels, double newSampleRate);
    void reset();

    void setStages(int newStages) noexcept { stages = newStages; }
    void setClockFrequency(double hz) noexcept { clockFrequency = hz; }
    void setCutoffScale(float scale) noexcept { cutoffScale = scale; }
    void setFiltersEnabled(bool enabled) noexcept { filtersEnabled = enabled; }
    void setHoldMix(float mix) noexcept { holdMix = mix; }
    void setOutputFilterEnabled(bool enabled) noexcept { outputFilterEnabled = enabled; }

    // Values in force since the last updateDelay.
    float getDelaySamples() const noexcept { return delay.getDelay(); }
    float getReconstructionCutoffHz() const noexcept { return stageFilters[0].getCutoffFrequency(); }
    int getHoldLength() const noexcept { return holdLength; }

    // Applies stages, clock and sample rate to the delay, the reconstruction filters and the hold.
    void updateDelay(int channel) noexcept;

    float readSample(int channel) noexcept;
    void writeSample(int channel, float sample) noexcept { delay.pushSample(channel, sample); }

    // Runs every channel of the block through the line in place, updating the delay each sample.
    void process(juce::dsp::AudioBlock<float> block) noexcept;

private:
    double sampleRate = 44100.0;
    int channels = 2;
    int stages = 512;
    double clockFrequency = 1.0;
    float cutoffScale = 1.35f;
    bool filtersEnabled = true;
    float holdMix = 1.0f;
    bool outputFilterEnabled = true;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delay;
    int maximumDelay;
    std::array<orvane::StateVariableTPTFilter6<float>, kNumStageFilters> stageFilters;
    orvane::IIRFilter<float> outputFilter;
    int holdLength = 1;
    std::vector<std::int32_t> holdCounters;
    std::vector<float> heldValues;

    JUCE_DECLARE_NON_COPYABLE(BbdLine)
};
