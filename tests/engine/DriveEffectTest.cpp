/*
 * Tests the drive effect by building a prepared unit with makeDrive, running equal left and right
 * buffers through processInBlocks with mix and enable from settledRamp at 1.0, and measuring only
 * after kSettleSamples. The tests bound the peak of a full-scale square, check small-signal gain
 * against drive, and check the tone low-pass cutoff.
 */
#include "engine/DriveEffect.h"
#include "EffectUnitHarness.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxtest;

namespace
{
constexpr float kClipperBound = 0.91031396f; // erf(1.2)
constexpr int kSettleSamples = 2400;         // 50 ms: drive and tone glides and the high-pass edge settle

// Calls prepare before the setters, so drive and tone are set on a unit already prepared at
// kSampleRate.
DriveEffect makeDrive(float drive, float tone)
{
    DriveEffect unit;
    unit.prepare(kSampleRate);
    unit.setDrive(drive);
    unit.setTone(tone);
    return unit;
}
} // namespace

TEST(DriveEffect, FullScaleSquareStaysWithinTheClipperBound)
{
    struct Case
    {
        float drive, tone, lowestPeak;
    };

    // The lower limits show the clipper working: 4x drive pushes the flat tops close to the bound.
    for (const auto& c : {Case{0.0f, 1.0f, 0.45f}, Case{1.0f, 1.0f, 0.75f}, Case{1.0f, 0.0f, 0.7f}})
    {
        auto unit = makeDrive(c.drive, c.tone);
        std::vector<float> left(24000), right(24000);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = (i / 240) % 2 == 0 ? 1.0f : -1.0f; // 100 Hz

        auto mix = settledRamp(1.0f);
        auto enable = settledRamp(1.0f);
        processInBlocks(unit, left, right, mix, enable);

        // Skips the first kSettleSamples so start-up transients do not count toward the peak.
        const auto peak = peakAbs(left, kSettleSamples);
        EXPECT_LE(peak, kClipperBound) << "drive " << c.drive << " tone " << c.tone;
        EXPECT_GE(peak, c.lowestPeak) << "drive " << c.drive << " tone " << c.tone;
        EXPECT_EQ(left, right);
    }
}

TEST(DriveEffect, SmallSignalGainIsOnePointThreeFiveTimesOnePlusThreeDrive)
{
    constexpr double frequencyHz = 1000.0;
    constexpr float amplitude = 0.0005f;
    const int numSamples = 24000;

    // Returns the output amplitude at 1 kHz divided by the input amplitude, measured past the
    // settle window.
    auto gainFor = [&](float drive)
    {
        auto unit = makeDrive(drive, 1.0f);
        auto left = kav41test::makeSine(frequencyHz, kSampleRate, numSamples, amplitude);
        auto right = left;
        auto mix = settledRamp(1.0f);
        auto enable = settledRamp(1.0f);
        processInBlocks(unit, left, right, mix, enable);
        return kav41test::toneAmplitude(left.data() + kSettleSamples, numSamples - kSettleSamples, frequencyHz,
                                        kSampleRate) /
               amplitude;
    };

    const auto unity = gainFor(0.0f);
    // 1.2 * 2 / sqrt(pi) from the clipper, about 0.96 from the 5 kHz tone filter at 1 kHz.
    EXPECT_NEAR(unity, 1.354 * 0.963, 0.03);

    // Dividing by the drive-0 gain cancels the clipper and filter factors, leaving 1 + 3 * drive;
    // drive 0.5 expects 2.5 within 0.05.
    for (float drive : {0.25f, 0.5f, 1.0f})
        EXPECT_NEAR(gainFor(drive) / unity, 1.0 + 3.0 * drive, 0.02 * (1.0 + 3.0 * drive)) << drive;
}

TEST(DriveEffect, ToneMovesTheLowPassFrom500HzTo5kHz)
{
    // At its cutoff the low-pass (q = 1 / (2 * 0.99)) passes q of the level, after the clipper's small-signal 1.354.
    constexpr float amplitude = 0.0005f;

    // 1581.1387 is sqrt(500 * 5000), so tone 0.5 is expected at the logarithmic midpoint of the
    // range.
    for (const auto& [tone, cutoffHz] : {std::pair{0.0f, 500.0}, std::pair{0.5f, 1581.1387}, std::pair{1.0f, 5000.0}})
    {
        auto unit = makeDrive(0.0f, tone);
        auto left = kav41test::makeSine(cutoffHz, kSampleRate, 24000, amplitude);
        auto right = left;
        auto mix = settledRamp(1.0f);
        auto enable = settledRamp(1.0f);
        processInBlocks(unit, left, right, mix, enable);

        const auto level =
            kav41test::toneAmplitude(left.data() + kSettleSamples, 24000 - kSettleSamples, cutoffHz, kSampleRate);
        // The expected ratio 1.354 * 0.50505 is about 0.684, with a tolerance of 0.02.
        EXPECT_NEAR(level / amplitude, 1.354 * 0.50505, 0.02) << tone;
    }
}
