/*
 * Tests the gain that falls as more keys are held: a fixed law per key count, and a linear 20 ms
 * glide toward the law's value after each change. settledAt gives a gain already at its target,
 * and next collects one value per single-sample advance, so the expected glide can be checked
 * sample by sample.
 */
#include "engine/PolyphonyGain.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kGlideSamples = 960; // 20 ms

// A gain prepared and settled at the law's value for `keys`.
PolyphonyGain settledAt(int keys)
{
    PolyphonyGain gain;
    gain.prepare(kRate);
    gain.setHeldKeys(keys);
    // The second prepare ends the glide started by setHeldKeys, leaving the gain settled at the
    // law's value.
    gain.prepare(kRate);
    return gain;
}

std::vector<float> next(PolyphonyGain& gain, int samples)
{
    std::vector<float> values;
    for (int n = 0; n < samples; ++n)
        values.push_back(gain.advance(1));
    return values;
}
} // namespace

TEST(PolyphonyGain, LawFallsPerKeyAndStopsAtTwentyEightKeys)
{
    struct Case
    {
        int keys;
        float gain;
    };
    // The law drops 0.035 per key from 1: 10 keys give 0.65, 28 keys give 0.02, and more keys or
    // negative counts clamp.
    const Case cases[] = {{0, 1.0f},   {1, 0.965f}, {4, 0.86f},   {10, 0.65f}, {20, 0.3f},
                          {28, 0.02f}, {29, 0.02f}, {128, 0.02f}, {-1, 1.0f}};

    for (const auto& c : cases)
        EXPECT_NEAR(PolyphonyGain::lawGain(c.keys), c.gain, 1.0e-6f) << c.keys << " keys";
}

TEST(PolyphonyGain, EveryChangeGlidesLinearlyToTheLawInTwentyMilliseconds)
{
    struct Case
    {
        int from, to;
    };
    const Case cases[] = {{0, 1}, {0, 28}, {3, 40}, {10, 12}, {27, 28}, {28, 0}, {28, 3}, {40, 10}, {1, 0}};

    for (const auto& c : cases)
    {
        auto gain = settledAt(c.from);
        const float start = PolyphonyGain::lawGain(c.from), end = PolyphonyGain::lawGain(c.to);
        gain.setHeldKeys(c.to);
        const auto values = next(gain, kGlideSamples + 10);

        const float step = (end - start) / kGlideSamples;
        // Value n is start plus n + 1 steps, so the 960th value lands on the target; it is checked
        // exactly from there on.
        for (int n = 0; n + 1 < kGlideSamples; ++n)
            ASSERT_NEAR(values[(size_t)n], start + step * (n + 1), 5.0e-5f) << c.from << " -> " << c.to << ", " << n;
        for (int n = kGlideSamples - 1; n < kGlideSamples + 10; ++n)
            EXPECT_EQ(values[(size_t)n], end) << c.from << " -> " << c.to;
    }
}

TEST(PolyphonyGain, AChangeDuringAGlideGlidesOnFromWhereItStands)
{
    auto gain = settledAt(28);
    gain.setHeldKeys(0);
    const float reached = next(gain, kGlideSamples / 2).back();
    // Halfway from 0.02 to 1 gives 0.02 + 0.49 = 0.51.
    ASSERT_NEAR(reached, 0.51f, 1.0e-3f);
    gain.setHeldKeys(20);
    // The new glide restarts from 0.51 and takes a full 960 samples, not the remainder of the old
    // one.
    const auto values = next(gain, kGlideSamples);

    EXPECT_NEAR(values[0], reached + (0.3f - reached) / kGlideSamples, 1.0e-5f);
    EXPECT_NEAR(values[kGlideSamples / 2 - 1], 0.5f * (reached + 0.3f), 1.0e-4f);
    EXPECT_EQ(values.back(), 0.3f);
}

TEST(PolyphonyGain, AdvancingSixteenSamplesAtATimeFollowsTheSameGlide)
{
    auto single = settledAt(2), sixteen = settledAt(2);
    single.setHeldKeys(25);
    sixteen.setHeldKeys(25);
    const auto values = next(single, kGlideSamples + 32);

    // advance(16) must return the value that 16 single steps reach, at indices 15, 31 and so on
    // through 991.
    for (int n = 16; n <= kGlideSamples + 32; n += 16)
        ASSERT_EQ(sixteen.advance(16), values[(size_t)(n - 1)]) << n;
}

TEST(PolyphonyGain, PreparingEndsAGlideAtItsTarget)
{
    auto gain = settledAt(0);
    gain.setHeldKeys(10);
    next(gain, 100);
    gain.prepare(96000.0);

    EXPECT_EQ(gain.getCurrent(), PolyphonyGain::lawGain(10));
    EXPECT_EQ(gain.advance(16), PolyphonyGain::lawGain(10));
}
