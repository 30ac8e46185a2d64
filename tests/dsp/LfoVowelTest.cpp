#include "dsp/LfoVowel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// 256 calls per second at 1 Hz: one step every 256 calls.
constexpr double kCallRate = 256.0;
constexpr int kCycleCalls = 256;

std::vector<float> valuesAtCycleStarts(orvane::LfoVowel& lfo, int mode, int cycles)
{
    std::vector<float> values;
    for (int i = 0; i < cycles * kCycleCalls; ++i)
    {
        const float v = lfo.getNextValue(mode);
        if (i % kCycleCalls == 0)
            values.push_back(v);
        else
            EXPECT_EQ(v, values.back()) << "value changed inside a cycle at call " << i;
    }
    return values;
}
} // namespace

TEST(LfoVowel, StepsOncePerCycleByMode)
{
    // Ten output positions (value = index / 9) over indices 0 and 1.
    constexpr float one = 1.0f / 9.0f;
    struct Case
    {
        int mode;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {orvane::LfoVowel::up, {0.0f, one, 0.0f, one, 0.0f}},
        {orvane::LfoVowel::down, {0.0f, one, 0.0f, one, 0.0f}},
        {orvane::LfoVowel::upAndDown, {0.0f, one, 0.0f, one, 0.0f}},
        {orvane::LfoVowel::downAndUp, {0.0f, one, 0.0f, one, 0.0f}},
        {0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };

    for (const auto& c : cases)
    {
        orvane::LfoVowel lfo;
        lfo.prepare(kCallRate);
        EXPECT_EQ(valuesAtCycleStarts(lfo, c.mode, 5), c.expected) << "mode " << c.mode;
    }
}

TEST(LfoVowel, BackAndForthTurnsAtTheEnds)
{
    // After a retrigger the index can start above the stepping range; the back-and-forth modes walk back into it.
    orvane::LfoVowel lfo;
    lfo.prepare(kCallRate);
    lfo.retrigger(0, orvane::LfoVowel::upAndDown); // index 9, phase at the cycle end
    std::vector<int> indices;
    for (int i = 0; i < 4 * kCycleCalls; ++i)
    {
        lfo.getNextValue(orvane::LfoVowel::upAndDown);
        if (i % kCycleCalls == 0)
            indices.push_back(lfo.getIndex());
    }
    // 9 -> 10 passes the top: turn and fall to 8, then fall on.
    EXPECT_EQ(indices, (std::vector<int>{8, 7, 6, 5}));
}

TEST(LfoVowel, RandomModeStaysInRange)
{
    orvane::LfoVowel lfo;
    lfo.prepare(kCallRate);
    for (int i = 0; i < 50 * kCycleCalls; ++i)
    {
        const float v = lfo.getNextValue(orvane::LfoVowel::randomStep);
        ASSERT_TRUE(v == 0.0f || v == 1.0f / 9.0f) << v;
    }
}

TEST(LfoVowel, RetriggerPlacesPhaseAndIndex)
{
    orvane::LfoVowel lfo;
    lfo.prepare(1024.0);                       // increment 0.25 at 1 Hz
    lfo.retrigger(1500, orvane::LfoVowel::up); // 1500 x 0.25 / 256 = 1.46484375 cycles
    EXPECT_FLOAT_EQ(lfo.getPhase(), 256.0f - 0.46484375f * 256.0f);
    EXPECT_EQ(lfo.getIndex(), 8);

    lfo.retrigger(1500, orvane::LfoVowel::down);
    EXPECT_EQ(lfo.getIndex(), 9);
}

TEST(LfoVowel, RateLimitsAndTempo)
{
    orvane::LfoVowel lfo;
    lfo.setRate(0.0f);
    EXPECT_EQ(lfo.getRate(), 0.01f);
    lfo.setTempoSync(120.0f, 2.0f);
    EXPECT_EQ(lfo.getRate(), 1.0f);
    lfo.setRateUnclamped(-2.0f);
    EXPECT_EQ(lfo.getRate(), -2.0f);
}
