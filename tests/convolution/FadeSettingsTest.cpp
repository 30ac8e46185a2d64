/*
 * Applies fades to buffers of ones, so each sample shows the gain directly. The tests check that
 * defaults change nothing, that fade-in and fade-out follow a curve whose midpoint level the shape
 * sets within the decibel range, and that every channel gets the same gain. They also check that
 * tiny or degenerate settings reach the curve's limits.
 */
#include "convolution/FadeSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> ones(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, samples);
    return buffer;
}
} // namespace

TEST(FadeSettings, DefaultsLeaveTheResponseUnchanged)
{
    orvane::FadeSettings fades;
    auto buffer = ones(2, 100);
    fades.applyFades(buffer, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffer.getSample(c, i), 1.0f);

    juce::AudioBuffer<float> none;
    // An empty buffer with a length of 0 must be handled even with fades set on both ends.
    fades.set(0.5f, 0.5f, 0.5f, 0.5f, 80.0f);
    fades.applyFades(none, 0);
}

TEST(FadeSettings, FadeInFollowsItsCurveOnEveryChannel)
{
    orvane::FadeSettings fades;
    // A fade-in over the first half: the gain starts at 0, rises strictly up to sample 499 and is
    // 1 from sample 500 on, with every channel equal to channel 0.
    fades.set(0.5f, 0.5f, 1.0f, 0.5f, 80.0f);
    auto buffer = ones(3, 1000);
    fades.applyFades(buffer, 1000);

    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(buffer.getSample(c, 0), 0.0f);
        EXPECT_NEAR(buffer.getSample(c, 250), 0.501, 0.002);
        for (int i = 1; i < 500; ++i)
            ASSERT_GT(buffer.getSample(c, i), buffer.getSample(c, i - 1));
        for (int i = 500; i < 1000; ++i)
            ASSERT_EQ(buffer.getSample(c, i), 1.0f);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(buffer.getSample(c, i), buffer.getSample(0, i));
    }
}

TEST(FadeSettings, ShapesSetTheMidpointLevel)
{
    struct Case
    {
        float shape;
        int index;
        double expected, tolerance;
    };
    // A fade-in over all 4000 samples: index 1000 is a quarter, 2000 the midpoint, 3000 three quarters.
    const Case cases[]{
        {1.0f, 1000, 0.99, 0.001}, {1.0f, 2000, 1.0 - 1e-4, 1e-6}, {0.0f, 2000, 1e-4, 1e-6},
        {0.0f, 1900, 0.0, 1e-4},   {0.0f, 3000, 0.01, 1e-4},       {0.5f, 2000, 0.501, 0.001},
    };

    // With an 80 dB range, shape 0 puts the midpoint at 1e-4 (-80 dB) and shape 1 mirrors it at 1
    // - 1e-4. Shape 0 reaches 0.01 at three quarters, where shape 1 is 0.99 at one quarter, and
    // shape 0.5 sits near half at 0.501.
    for (const auto& c : cases)
    {
        orvane::FadeSettings fades;
        fades.set(1.0f, c.shape, 1.0f, 0.5f, 80.0f);
        auto buffer = ones(1, 4000);
        fades.applyFades(buffer, 4000);
        EXPECT_NEAR(buffer.getSample(0, c.index), c.expected, c.tolerance) << "shape " << c.shape << " at " << c.index;
    }
}

TEST(FadeSettings, FadeOutMirrorsAtTheEndAndTinyFadesOnlyZeroTheEdge)
{
    {
        orvane::FadeSettings fades;
        fades.set(0.0f, 0.5f, 0.0f, 0.5f, 80.0f); // fade-out over the whole response
        auto buffer = ones(1, 1000);
        fades.applyFades(buffer, 1000);
        // The last sample is silenced and sample 0 is just under 1; sample 499 mirrors the
        // fade-in's midpoint at 0.501.
        EXPECT_EQ(buffer.getSample(0, 999), 0.0f);
        EXPECT_NEAR(buffer.getSample(0, 0), 1.0, 0.01);
        EXPECT_LT(buffer.getSample(0, 0), 1.0f);
        EXPECT_NEAR(buffer.getSample(0, 499), 0.501, 0.002);
    }

    // 0.0004 and 0.0012 of 1000 samples give fades of 0.4 and 1.2 samples. Both must zero only the
    // first and last samples and leave the 998 between at 1.
    for (const float tiny : {0.0004f, 0.0012f})
    {
        orvane::FadeSettings fades;
        fades.set(tiny, 0.5f, 1.0f - tiny, 0.5f, 80.0f); // N rounds to 0 or 1
        auto buffer = ones(2, 1000);
        fades.applyFades(buffer, 1000);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(buffer.getSample(c, 0), 0.0f);
            EXPECT_EQ(buffer.getSample(c, 999), 0.0f);
            for (int i = 1; i < 999; ++i)
                ASSERT_EQ(buffer.getSample(c, i), 1.0f);
        }
    }
}

TEST(FadeSettings, DegenerateRatiosGiveTheFormulasLimits)
{
    // With a range of 106 dB the midpoint of shape 0 lies at -106 dB: the limit of the curve is silence up to its end.
    orvane::FadeSettings fades;
    fades.set(1.0f, 0.0f, 1.0f, 0.5f, 106.0f);
    auto buffer = ones(1, 100);
    fades.applyFades(buffer, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 0.0f);

    // Every curve stays within [0, 1] and rises.
    for (const float shape : {0.0f, 0.3f, 0.5f, 0.7f, 1.0f})
    {
        // makeCurve builds a 10-step curve and gainAt reads it at steps 1 to 10. The gains must
        // never fall, never exceed 1 beyond rounding, and end at 1.
        const auto curve = orvane::FadeSettings::makeCurve(shape, 80.0f, 10);
        double previous = 0.0;
        for (int i = 1; i <= 10; ++i)
        {
            const double g = orvane::FadeSettings::gainAt(curve, i, 10);
            EXPECT_GE(g, previous) << shape;
            EXPECT_LE(g, 1.0 + 1e-9) << shape;
            previous = g;
        }
        EXPECT_NEAR(previous, 1.0, 1e-6) << shape;
    }
}
