#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvane
{
// Slow stepping index: walks through a small set of positions once per cycle (up, down, back and forth, or at random)
// and reports the position as a value between 0 and 1.
class LfoVowel
{
public:
    enum Mode : std::int32_t
    {
        randomStep = 4,
        up = 10,
        down = 11,
        upAndDown = 12,
        downAndUp = 13
    };

    static constexpr float kCyclePositions = 256.0f;

    LfoVowel();
    virtual ~LfoVowel() = default;

    void prepare(double newSampleRate) noexcept;
    void setRate(float rateHz) noexcept;
    void setRateUnclamped(float rateHz) noexcept;
    void setTempoSync(float bpm, float cyclesPerBar) noexcept;

    float getNextValue(int mode) noexcept;
    void retrigger(int reads, int mode) noexcept;

    float getRate() const noexcept { return rate; }
    float getPhase() const noexcept { return phase; }
    int getIndex() const noexcept { return index; }

private:
    void step(int mode) noexcept;
    void updateIncrement() noexcept;

    float phase = 0.0f;
    std::int32_t count = 10;
    std::int32_t index = 0;
    std::int32_t offset = 0;
    std::int32_t maxIndex = 1;
    bool turned = false;
    float rate = 1.0f;
    double sampleRate = 44100.0;
    float increment = static_cast<float>(kCyclePositions / 44100.0);
    std::int32_t integerPart = 0;
    float fraction = 0.0f;
    float rateCopy = 1.0f;
    juce::Random random; // JUCE's random seeding: a seed of its own per oscillator
    std::int32_t holdCount = 0;
};
} // namespace orvane
