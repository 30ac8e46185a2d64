#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

// Four bucket-brigade lines side by side, one per SSE lane, each following its own clock sample by sample: BbdLine's
// law (delay N / (2 clock), reconstruction filters at the clock's Nyquist frequency, clock-rate sample-and-hold,
// output shelf, soft clip) with the four lines advanced in one pass. The clock comes from a modulation value per line
// through the ensemble's sweep law.
class BbdLineBank
{
public:
    static constexpr int kNumLines = 4;
    static constexpr int kNumStageFilters = 4;

    // Delays are held at maximumDelaySamples at most.
    explicit BbdLineBank(int maximumDelaySamples);

    // Allocates the delay memory for the longest delay the clock law gives at this rate for modulation values down to
    // lowestModulation, whatever the stage count (the delay does not depend on it), within the constructor's maximum;
    // a lower value is held at that delay. Clears every line.
    void prepare(double newSampleRate, float lowestModulation);
    void reset() noexcept;

    void setStages(int newStages) noexcept { stages = newStages; }
    void setCutoffScale(float scale) noexcept { cutoffScale = scale; }
    void setHoldMix(float mix) noexcept { holdMix = mix; }

    // Clock of a line for the modulation value u (nominally -1..+1) at the present stage count.
    double clockFrequencyFor(float modulation) const noexcept;
    // The longest delay in samples the prepared memory holds.
    int getLongestDelaySamples() const noexcept { return longestDelay; }

    // Runs numSamples through the lines. modulation, input and output hold kNumLines values per sample, line k of
    // sample i at [kNumLines * i + k]; each line reads its output before its input is written, as a chip's last
    // bucket empties before the first one fills.
    void process(const float* modulation, const float* input, float* output, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    int stages = 512;
    float cutoffScale = 1.35f;
    float holdMix = 1.0f;
    int maximumDelay;
    int longestDelay = 1;

    // One row of kNumLines samples per delay step, written at writeRow and read back at writeRow + delay; the first
    // kInterpolationRows - 1 rows are repeated past the end so that a read never wraps between its taps.
    static constexpr int kInterpolationRows = 4;
    std::vector<float> delayRows;
    int numRows = 0;
    int writeRow = 0;

    struct alignas(16) Lanes
    {
        std::array<float, kNumLines> value{};
    };
    struct alignas(16) IntLanes
    {
        std::array<std::int32_t, kNumLines> value{};
    };

    std::array<Lanes, kNumStageFilters> stageState1, stageState2;
    std::array<float, kNumStageFilters> stageDamping{};
    Lanes heldValues;
    IntLanes holdCounters;
    Lanes shelfState1, shelfState2;
    std::array<float, 5> shelf{}; // b0, b1, b2, a1, a2

    JUCE_DECLARE_NON_COPYABLE(BbdLineBank)
};
