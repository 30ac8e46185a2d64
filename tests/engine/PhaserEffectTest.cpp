#include "engine/PhaserEffect.h"
#include "EffectUnitHarness.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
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

// A 4 s sweep starts in the middle going up: its top is a quarter cycle in, its bottom three quarters in.
constexpr float kSweepRateHz = 0.25f;
constexpr int kWindow = 2048;
constexpr int kTopCentre = static_cast<int>(kSampleRate / (4.0 * kSweepRateHz));
constexpr int kBottomCentre = 3 * kTopCentre;

// The amplitude of a tone in the window around a position.
double levelAround(const std::vector<float>& signal, int centre, double frequencyHz)
{
    return kav41test::toneAmplitude(signal.data() + centre - kWindow / 2, kWindow, frequencyHz, kSampleRate);
}
} // namespace

TEST(PhaserEffect, NotchesMoveWithTheSweep)
{
    const double topNotchHz = firstNotchHz(coefficientAt(1.0f, kSampleRate), kSampleRate);
    const double bottomNotchHz = firstNotchHz(coefficientAt(0.0f, kSampleRate), kSampleRate);
    ASSERT_NEAR(topNotchHz, 752.0, 5.0);
    ASSERT_NEAR(bottomNotchHz, 306.0, 5.0);

    for (const double frequencyHz : {topNotchHz, bottomNotchHz})
    {
        const auto out =
            runPhaser(kav41test::makeSine(frequencyHz, kSampleRate, kBottomCentre + kWindow), 0.5f, kSweepRateHz);
        const bool notchedAtTop = frequencyHz == topNotchHz;
        const auto atTop = levelAround(out, kTopCentre, frequencyHz);
        const auto atBottom = levelAround(out, kBottomCentre, frequencyHz);

        EXPECT_LT(notchedAtTop ? atTop : atBottom, 0.1) << frequencyHz << " Hz in its notch";
        EXPECT_GT(notchedAtTop ? atBottom : atTop, 0.5) << frequencyHz << " Hz away from its notch";
    }
}

TEST(PhaserEffect, FullyWetIsTheAllPassCascadeAlone)
{
    // Fully wet, a tone keeps its level all through the sweep (no dry part beats against the cascade), and it is the
    // cascade's own output: added back to the input it cancels where the sixteen stages turn the phase by 180
    // degrees. A dry pass-through would keep the level too, but double instead of cancelling.
    struct Case
    {
        double frequencyHz;
        int notchCentre, awayCentre;
    };
    const Case cases[] = {{firstNotchHz(coefficientAt(1.0f, kSampleRate), kSampleRate), kTopCentre, kBottomCentre},
                          {firstNotchHz(coefficientAt(0.0f, kSampleRate), kSampleRate), kBottomCentre, kTopCentre}};

    for (const auto& c : cases)
    {
        const auto input = kav41test::makeSine(c.frequencyHz, kSampleRate, kBottomCentre + kWindow);
        const auto wet = runPhaser(input, 1.0f, kSweepRateHz);
        std::vector<float> wetPlusInput(input.size());
        for (size_t i = 0; i < input.size(); ++i)
            wetPlusInput[i] = wet[i] + input[i];

        for (const int centre : {kTopCentre, kBottomCentre})
            EXPECT_NEAR(levelAround(wet, centre, c.frequencyHz), levelAround(input, centre, c.frequencyHz), 0.02)
                << c.frequencyHz << " Hz, wet level at sample " << centre;
        EXPECT_LT(levelAround(wetPlusInput, c.notchCentre, c.frequencyHz), 0.1) << c.frequencyHz << " Hz in its notch";
        EXPECT_GT(levelAround(wetPlusInput, c.awayCentre, c.frequencyHz), 0.5) << c.frequencyHz << " Hz off its notch";
    }
}

TEST(PhaserEffect, WithoutFeedbackEveryBlockSizeRendersTheSixteenStageCascadeExactly)
{
    // Fully wet and without feedback the output is the cascade alone: sixteen stages y = s - d x, s = x + d y with
    // one coefficient per sample from the sweep. Rendered here stage after stage, sample after sample, it must match
    // the unit bit for bit whatever the host's block size, the first samples of a block included.
    constexpr float kRateHz = 3.0f;
    constexpr int kTotal = 3000;
    const auto input = makeNoise(kTotal, 0.5f, 19);
    const auto inputRight = makeNoise(kTotal, 0.5f, 20);

    orvane::WavetableLfo sweep;
    sweep.setRate(0.07f);
    sweep.prepare(kSampleRate);
    sweep.setRate(kRateHz);
    std::array<float, 16> stateL{}, stateR{};
    std::vector<float> expectedL(kTotal), expectedR(kTotal);
    for (int i = 0; i < kTotal; ++i)
    {
        const float f = (7920.0f * sweep.getNextCentred(0) + 80.0f) / static_cast<float>(0.5 * kSampleRate);
        const float c = f > 0.99f ? 0.0050251209f : (1.0f - f) / (1.0f + f);
        const float d = kDepth * c;
        float xL = input[(size_t)i], xR = inputRight[(size_t)i];
        for (size_t k = 0; k < 16; ++k)
        {
            const float yL = stateL[k] - d * xL, yR = stateR[k] - d * xR;
            stateL[k] = xL + d * yL;
            stateR[k] = xR + d * yR;
            xL = yL;
            xR = yR;
        }
        expectedL[(size_t)i] = xL;
        expectedR[(size_t)i] = xR;
    }

    for (const int blockSize : {1, 2, 7, 15, 16, 17, 63, 64, 65, 200, 1000})
    {
        PhaserEffect phaser;
        phaser.prepare(kSampleRate);
        phaser.setRate(kRateHz);
        phaser.setFeedback(0.0f);
        auto left = input, right = inputRight;
        auto mix = settledRamp(1.0f);
        auto enable = settledRamp(1.0f);
        processInBlocks(phaser, left, right, mix, enable, blockSize);

        for (size_t i = 0; i < (size_t)kTotal; ++i)
        {
            ASSERT_EQ(left[i], expectedL[i]) << "block " << blockSize << ", sample " << i;
            ASSERT_EQ(right[i], expectedR[i]) << "block " << blockSize << ", sample " << i;
        }
    }
}
