#include "engine/EchoEffect.h"
#include "EffectUnitHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace fxtest;

namespace
{
constexpr int kWarmUpSamples = 4096; // LFO depths, input gate and filter glides settle after preparation
constexpr juce::int64 kEchoSeed = 41;   // wow, flutter and noise draw per instance: tests fix them

struct EchoSetting
{
    bool sync;
    double bpm;
    float rate;
};

// A prepared echo, warmed up on silence and then reset, so that the next sample starts with a clear ring and the
// delay snapped to its target.
std::unique_ptr<EchoEffect> makeEcho(double sampleRate, const EchoSetting& setting, float feedback = 0.0f)
{
    auto echo = std::make_unique<EchoEffect>();
    echo->setRandomSeeds(kEchoSeed);
    echo->prepare(sampleRate);
    echo->setSync(setting.sync);
    echo->setDelayRate(setting.rate);
    echo->setTempo(setting.bpm);
    echo->setFeedback(feedback);
    echo->setInputGate(1.0f);

    std::vector<float> left(kWarmUpSamples), right(kWarmUpSamples);
    auto mix = settledRamp(1.0f, sampleRate);
    auto enable = settledRamp(1.0f, sampleRate);
    processInBlocks(*echo, left, right, mix, enable);
    echo->reset();
    return echo;
}

// Output of a unit impulse with the mix fully wet.
std::vector<float> impulseResponse(EchoEffect& echo, double sampleRate, int numSamples)
{
    std::vector<float> left(static_cast<size_t>(numSamples)), right(static_cast<size_t>(numSamples));
    left[0] = right[0] = 0.5f;
    auto mix = settledRamp(1.0f, sampleRate);
    auto enable = settledRamp(1.0f, sampleRate);
    processInBlocks(echo, left, right, mix, enable);
    return left;
}

size_t indexOfPeak(const std::vector<float>& data)
{
    return static_cast<size_t>(
        std::distance(data.begin(), std::max_element(data.begin(), data.end(),
                                                     [](float a, float b) { return std::abs(a) < std::abs(b); })));
}
} // namespace

TEST(EchoEffect, RepeatTimeFollowsTempoDivisionOrFreeRate)
{
    struct Case
    {
        EchoSetting setting;
        double expectedSamples;
    };

    const std::vector<Case> cases{
        {{true, 120.0, 0.36f}, 24000.0}, // 1/4 at 120 bpm: 0.5 s
        {{true, 90.0, 0.51f}, 16000.0},  // 1/8 at 90 bpm
        {{true, 120.0, 0.41f}, 18000.0}, // dotted 1/8
        {{true, 120.0, 1.0f}, 998.4},    // 1/64 triplet, 0.0416 beats
        {{false, 120.0, 0.5f}, 24024.0}, // free: 1 - 0.999 * 0.5 s
    };

    // The wow moves the delay by up to 0.8 ms; the write-path filters smear the impulse by a few samples.
    const double toleranceSamples = 0.0008 * kSampleRate + 4.0;

    for (const auto& c : cases)
    {
        auto echo = makeEcho(kSampleRate, c.setting);
        const auto out = impulseResponse(*echo, kSampleRate, static_cast<int>(c.expectedSamples) + 2000);
        EXPECT_NEAR(static_cast<double>(indexOfPeak(out)), c.expectedSamples, toleranceSamples)
            << "bpm " << c.setting.bpm << " rate " << c.setting.rate;
        EXPECT_GT(std::abs(out[indexOfPeak(out)]), 0.05f);
    }
}

TEST(EchoEffect, FreeDelayAfterATempoChangeComesFromTheStoredRate)
{
    EchoEffect echo;
    echo.setDelayRate(0.0f);
    EXPECT_EQ(echo.getDelayTimeSeconds(), 1.0f);
    echo.setTempo(100.0);
    EXPECT_FLOAT_EQ(echo.getDelayTimeSeconds(), 0.999001f); // rate 0 is stored as 0.001

    echo.setSync(true);
    echo.setDelayRate(0.0f);
    EXPECT_FLOAT_EQ(echo.getDelayTimeSeconds(), 4.8f); // 2 bars at 100 bpm
    echo.setTempo(100.0);
    EXPECT_FLOAT_EQ(echo.getDelayTimeSeconds(), 4.8f);
}

TEST(EchoEffect, DelayOfTheRingsLengthOrLongerNeverReadsTheSampleJustWritten)
{
    // At 96 kHz two bars at 120 bpm are exactly the ring's 384000 samples; at 119.9 bpm the delay is longer still.
    constexpr double sampleRate = 96000.0;

    for (double bpm : {120.0, 119.9})
    {
        auto echo = makeEcho(sampleRate, {true, bpm, 0.0f});
        const auto out = impulseResponse(*echo, sampleRate, 20000);
        EXPECT_EQ(peakAbs(out), 0.0f) << bpm << " bpm: no short echo of the impulse";
    }
}

TEST(EchoEffect, FullFeedbackSaturatesInsteadOfGrowing)
{
    auto echo = makeEcho(kSampleRate, {false, 120.0, 0.99f}, 1.15f); // about 11 ms delay, top feedback
    auto left = makeNoise(48000, 1.0f, 11);
    auto right = makeNoise(48000, 1.0f, 12);
    auto mix = settledRamp(1.0f);
    auto enable = settledRamp(1.0f);
    processInBlocks(*echo, left, right, mix, enable);

    for (float x : left)
        ASSERT_TRUE(std::isfinite(x));

    // The error function keeps the written signal within +-1; the band-pass adds little overshoot.
    EXPECT_LT(peakAbs(left, 24000), 1.5f * 1.3f);
    EXPECT_GT(peakAbs(left, 24000), 0.3f);
}
