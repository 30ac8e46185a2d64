#include "engine/PhaserEffect.h"
#include "EffectUnitHarness.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace fxtest;

namespace
{
constexpr float kDepth = 0.666f;

// The all-pass coefficient at a sweep position l (0 = 80 Hz, 1 = 8000 Hz).
float coefficientAt(float l, double sampleRate)
{
    const float f = (7920.0f * l + 80.0f) / static_cast<float>(0.5 * sampleRate);
    return kDepth * (1.0f - f) / (1.0f + f);
}

// Lowest frequency where sixteen stages turn the phase by 180 degrees: mixed with the dry signal it cancels.
double firstNotchHz(float d, double sampleRate)
{
    auto stagePhase = [d](double w)
    {
        const auto z = std::polar(1.0, -w);
        return std::arg((-static_cast<double>(d) + z) / (1.0 - static_cast<double>(d) * z));
    };

    double low = 1.0e-6, high = juce::MathConstants<double>::pi - 1.0e-6;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (low + high);
        (stagePhase(mid) > -juce::MathConstants<double>::pi / 16.0 ? low : high) = mid;
    }

    return 0.5 * (low + high) * sampleRate / juce::MathConstants<double>::twoPi;
}

std::vector<float> runPhaser(std::vector<float> input, float mixValue, float rateHz)
{
    PhaserEffect phaser;
    phaser.prepare(kSampleRate);
    phaser.setRate(rateHz);
    phaser.setFeedback(0.0f);

    auto right = input;
    auto mix = settledRamp(mixValue);
    auto enable = settledRamp(1.0f);
    processInBlocks(phaser, input, right, mix, enable);
    return input;
}
} // namespace

TEST(PhaserEffect, NotchesMoveWithTheSweep)
{
    // A 4 s sweep starts in the middle going up: its top is a quarter cycle in, its bottom three quarters in.
    constexpr float rateHz = 0.25f;
    constexpr int window = 2048;
    const int topCentre = static_cast<int>(kSampleRate / (4.0 * rateHz));
    const int bottomCentre = 3 * topCentre;

    const double topNotchHz = firstNotchHz(coefficientAt(1.0f, kSampleRate), kSampleRate);
    const double bottomNotchHz = firstNotchHz(coefficientAt(0.0f, kSampleRate), kSampleRate);
    ASSERT_NEAR(topNotchHz, 752.0, 5.0);
    ASSERT_NEAR(bottomNotchHz, 306.0, 5.0);

    auto levelAround = [&](const std::vector<float>& out, int centre, double frequencyHz)
    { return kav41test::toneAmplitude(out.data() + centre - window / 2, window, frequencyHz, kSampleRate); };

    for (const double frequencyHz : {topNotchHz, bottomNotchHz})
    {
        const auto out = runPhaser(kav41test::makeSine(frequencyHz, kSampleRate, bottomCentre + window), 0.5f, rateHz);
        const bool notchedAtTop = frequencyHz == topNotchHz;
        const auto atTop = levelAround(out, topCentre, frequencyHz);
        const auto atBottom = levelAround(out, bottomCentre, frequencyHz);

        EXPECT_LT(notchedAtTop ? atTop : atBottom, 0.1) << frequencyHz << " Hz in its notch";
        EXPECT_GT(notchedAtTop ? atBottom : atTop, 0.5) << frequencyHz << " Hz away from its notch";
    }
}

TEST(PhaserEffect, FullyWetIsTheAllPassCascadeAlone)
{
    // An all-pass keeps the level of a sine; only its phase moves with the sweep.
    const auto sine = kav41test::makeSine(1000.0, kSampleRate, 24000);
    const auto out = runPhaser(sine, 1.0f, 0.1f);
    EXPECT_NEAR(kav41test::rms(out.data() + 4800, 19200) / kav41test::rms(sine.data() + 4800, 19200), 1.0, 0.02);
}
