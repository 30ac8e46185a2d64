#include "engine/PolyphonyGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kGlideSamples = 960; // 20 ms

// A gain prepared and settled at the law's value for `keys`.
PolyphonyGain settledAt(int keys, int delaySamples = 0)
{
    PolyphonyGain gain;
    gain.prepare(kRate);
    gain.setDelay(delaySamples);
    gain.setHeldKeys(keys);
    for (int n = 0; n < 4 * kRate; ++n)
        gain.getNext();
    return gain;
}

std::vector<float> next(PolyphonyGain& gain, int samples)
{
    std::vector<float> values;
    for (int n = 0; n < samples; ++n)
        values.push_back(gain.getNext());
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
    const Case cases[] = {{0, 1.0f},   {1, 0.965f}, {4, 0.86f},   {10, 0.65f}, {20, 0.3f},
                          {28, 0.02f}, {29, 0.02f}, {128, 0.02f}, {-1, 1.0f}};

    for (const auto& c : cases)
        EXPECT_NEAR(PolyphonyGain::lawGain(c.keys), c.gain, 1.0e-6f) << c.keys << " keys";
}

TEST(PolyphonyGain, KeysAddedGlideLinearlyOverTwentyMilliseconds)
{
    struct Case
    {
        int from, to;
    };
    const Case cases[] = {{0, 1}, {0, 28}, {3, 40}, {10, 12}, {27, 28}};

    for (const auto& c : cases)
    {
        auto gain = settledAt(c.from);
        const float start = PolyphonyGain::lawGain(c.from), end = PolyphonyGain::lawGain(c.to);
        gain.setHeldKeys(c.to);
        const auto values = next(gain, kGlideSamples + 10);

        const float step = (end - start) / kGlideSamples;
        for (int n = 0; n + 1 < kGlideSamples; ++n)
            ASSERT_NEAR(values[(size_t)n], start + step * (n + 1), 5.0e-5f) << c.from << " -> " << c.to << ", " << n;
        for (int n = kGlideSamples - 1; n < kGlideSamples + 10; ++n)
            EXPECT_EQ(values[(size_t)n], end) << c.from << " -> " << c.to;
    }
}

TEST(PolyphonyGain, KeysLetGoClimbBackAtMostOneDecibelPerMillisecond)
{
    // A geometric climb: as many 1/48 dB steps as the rise needs, never fewer than the 20 ms glide.
    struct Case
    {
        int from, to;
        int samples;
    };
    const Case cases[] = {{28, 0, 1632}, {28, 3, 1585}, {40, 10, 1452}, {4, 3, kGlideSamples}, {1, 0, kGlideSamples}};

    for (const auto& c : cases)
    {
        auto gain = settledAt(c.from);
        gain.setHeldKeys(c.to);
        const auto values = next(gain, c.samples + 10);
        const double stepDb =
            20.0 * std::log10(PolyphonyGain::lawGain(c.to) / PolyphonyGain::lawGain(c.from)) / c.samples;

        EXPECT_LE(stepDb, 1.0 / 48.0 + 1.0e-9) << c.from << " -> " << c.to;
        float previous = PolyphonyGain::lawGain(c.from);
        for (int n = 0; n + 1 < c.samples; ++n)
        {
            ASSERT_NEAR(20.0 * std::log10(values[(size_t)n] / previous), stepDb, 1.0e-4)
                << c.from << " -> " << c.to << ", " << n;
            previous = values[(size_t)n];
        }
        for (int n = c.samples - 1; n < c.samples + 10; ++n)
            EXPECT_EQ(values[(size_t)n], PolyphonyGain::lawGain(c.to)) << c.from << " -> " << c.to;
    }
}

TEST(PolyphonyGain, KeysAddedDuringAClimbGlideFromWhereItStands)
{
    auto gain = settledAt(28);
    gain.setHeldKeys(0);
    const float reached = next(gain, 1500).back();
    ASSERT_GT(reached, 0.3f);
    gain.setHeldKeys(20);
    const auto values = next(gain, kGlideSamples);

    EXPECT_NEAR(values[0], reached + (0.3f - reached) / kGlideSamples, 1.0e-5f);
    EXPECT_NEAR(values[kGlideSamples / 2 - 1], 0.5f * (reached + 0.3f), 1.0e-4f);
    EXPECT_EQ(values.back(), 0.3f);
}

TEST(PolyphonyGain, BehindADelayAClimbWaitsAndAFallDoesNot)
{
    // The gain handed out is the lowest the course took over the delay: a climb arrives that much later, a fall at
    // once.
    constexpr int kDelay = 300;
    auto gain = settledAt(28, kDelay);
    gain.setHeldKeys(0);

    std::vector<float> out, course;
    for (int n = 0; n < 2000; ++n)
    {
        out.push_back(gain.getNext());
        course.push_back(gain.getCourse(0));
    }
    for (int n = 0; n < kDelay; ++n)
        ASSERT_EQ(out[(size_t)n], 0.02f) << n;
    for (int n = kDelay; n < 2000; ++n)
        ASSERT_EQ(out[(size_t)n], course[(size_t)(n - kDelay)]) << n;
    EXPECT_EQ(gain.getCourse(kDelay), course[2000 - 1 - kDelay]);

    gain.setHeldKeys(28);
    for (int n = 0; n < kGlideSamples; ++n)
    {
        const float handedOut = gain.getNext();
        ASSERT_EQ(handedOut, gain.getCourse(0)) << n;
    }
}
