/*
 * Tests the SSE functions in orvane::simd against the standard library: tan and negated cos in
 * double lanes; atan, tanh, erf and exp in float lanes. Each loop packs related arguments into one
 * vector with _mm_set_pd or _mm_set_ps, which fill lanes from the highest index down, so lane 0
 * holds the last argument written. Results are compared as floats rounded from the double lanes,
 * or by their distance in representable floats. Limit checks feed zeros of both signs and plus or
 * minus 1e30 to check signs and saturation.
 */
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Counts the representable floats between a and b: 1.0f and the next float above it are 1 apart;
// the smallest denormals of either sign are 2 apart.
std::int64_t ulpDistance(float a, float b)
{
    std::int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    // Maps the sign-magnitude bit patterns onto ordered integers, -0 and +0 both to 0.
    const auto ordered = [](std::int32_t i) { return i < 0 ? -(std::int64_t)(i & 0x7fffffff) : (std::int64_t)i; };
    // The 64-bit difference cannot overflow, even across signs at the extremes.
    return std::llabs(ordered(ia) - ordered(ib));
}
} // namespace

TEST(VectorMath, TanRoundsToTheSameFloatAsStdTan)
{
    // The range a reconstruction filter's tan(pi fc / fs) takes: 0 up to 0.49 of the sample rate.
    int checked = 0;
    for (double x = 0.0; x < 0.49 * juce::MathConstants<double>::pi; x += 3.7e-6, ++checked)
    {
        alignas(16) double lanes[2];
        // Lane 0 holds x and lane 1 holds x / 2.
        _mm_store_pd(lanes, orvane::simd::tan(_mm_set_pd(x * 0.5, x)));
        ASSERT_EQ((float)lanes[0], (float)std::tan(x)) << "x = " << x;
        ASSERT_EQ((float)lanes[1], (float)std::tan(x * 0.5)) << "x = " << x * 0.5;
        // Beyond matching after rounding to float, the double result must also lie within 1e-14
        // relative of std::tan.
        ASSERT_NEAR(lanes[0], std::tan(x), 1.0e-14 * std::tan(x));
    }
    // A step of 3.7e-6 over 0.49 pi gives about 416000 points, so this confirms the loop ran over
    // the whole range.
    EXPECT_GT(checked, 400000);
}

TEST(VectorMath, AtanIsWithinThreeUnitsInTheLastPlace)
{
    struct Range
    {
        float from, to, step;
    };
    for (const auto& range :
         {Range{-3.0f, 3.0f, 1.0e-5f}, Range{-200.0f, 200.0f, 3.1e-3f}, Range{1.0e4f, 1.0e8f, 997.0f}})
    {
        for (float x = range.from; x < range.to; x += range.step)
        {
            alignas(16) float lanes[4];
            // Lanes hold, from 3 down to 0: -x, x, x / 2 and 2 x, which widens each range and
            // covers odd symmetry.
            _mm_store_ps(lanes, orvane::simd::atan(_mm_set_ps(-x, x, 0.5f * x, 2.0f * x)));
            ASSERT_LE(ulpDistance(lanes[3], std::atan(-x)), 3) << "x = " << -x;
            ASSERT_LE(ulpDistance(lanes[2], std::atan(x)), 3) << "x = " << x;
            ASSERT_LE(ulpDistance(lanes[1], std::atan(0.5f * x)), 3) << "x = " << 0.5f * x;
            ASSERT_LE(ulpDistance(lanes[0], std::atan(2.0f * x)), 3) << "x = " << 2.0f * x;
        }
    }

    alignas(16) float limits[4];
    // Lanes from 3 down: +0, -0, 1e30, -1e30; the sign of -0 must survive, and the large values
    // give plus or minus pi/2.
    _mm_store_ps(limits, orvane::simd::atan(_mm_set_ps(0.0f, -0.0f, 1.0e30f, -1.0e30f)));
    EXPECT_EQ(limits[3], 0.0f);
    EXPECT_TRUE(std::signbit(limits[2]));
    EXPECT_FLOAT_EQ(limits[1], juce::MathConstants<float>::halfPi);
    EXPECT_FLOAT_EQ(limits[0], -juce::MathConstants<float>::halfPi);
}

TEST(VectorMath, NegatedCosRoundsToTheSameFloatAsStdCosOverOnePeriod)
{
    // An LFO's phase runs over [0, 2 pi]; at most a value lying on a float rounding boundary may round the other way.
    int differing = 0, checked = 0;
    for (double x = 0.0; x <= juce::MathConstants<double>::twoPi; x += 1.3e-6, ++checked)
    {
        alignas(16) double lanes[2];
        // Lane 0 holds x and lane 1 holds 2 pi - x, so both halves of the period are covered on
        // each step.
        _mm_store_pd(lanes, orvane::simd::negatedCos(_mm_set_pd(juce::MathConstants<double>::twoPi - x, x)));
        ASSERT_NEAR(lanes[0], -std::cos(x), 1.0e-15) << "x = " << x;
        ASSERT_NEAR(lanes[1], -std::cos(juce::MathConstants<double>::twoPi - x), 1.0e-15);
        differing += (float)lanes[0] != (float)-std::cos(x) ? 1 : 0;
    }
    // Fewer than one point in 100000 may round to a different float.
    EXPECT_LT(differing, checked / 100000);
}

TEST(VectorMath, TanhAndErfAreWithinTwoUnitsInTheLastPlaceOfStdAndSaturateAtOne)
{
    // Magnitudes from 1e-6 to 12 one part in 10^5 apart, both signs, and every float near each branch point.
    struct Case
    {
        const char* name;
        __m128 (*vector)(__m128);
        float (*reference)(float);
        float branchPoints[2];
    };
    const Case cases[] = {
        {"tanh", [](__m128 x) { return orvane::simd::tanh(x); }, [](float x) { return std::tanh(x); }, {0.625f, 10.0f}},
        {"erf", [](__m128 x) { return orvane::simd::erf(x); }, [](float x) { return std::erf(x); }, {1.0f, 3.95f}}};

    for (const auto& c : cases)
    {
        std::int64_t worst = 0;
        auto check = [&](float x)
        {
            alignas(16) float lanes[4];
            // The next float above x, so each call also checks the adjacent representable value.
            const float next = std::nextafter(x, 20.0f);
            // Lanes hold x, next, -x and -next from lane 0 up.
            _mm_store_ps(lanes, c.vector(_mm_set_ps(-next, -x, next, x)));
            worst = std::max({worst, ulpDistance(lanes[0], c.reference(x)), ulpDistance(lanes[1], c.reference(next)),
                              ulpDistance(lanes[2], c.reference(-x)), ulpDistance(lanes[3], c.reference(-next))});
        };
        for (float x = 1.0e-6f; x < 12.0f; x *= 1.00001f)
            check(x);
        for (const float edge : c.branchPoints)
            for (float x = edge - 1.0e-3f; x < edge + 1.0e-3f; x = std::nextafter(x, 20.0f))
                check(x);
        EXPECT_LE(worst, 2) << c.name;

        alignas(16) float limits[4];
        // Lane 0 gets -1e30, lane 1 gets 1e30, lane 2 gets -0 and lane 3 gets +0; EXPECT_EQ with
        // 0.0f accepts either sign of zero.
        _mm_store_ps(limits, c.vector(_mm_set_ps(0.0f, -0.0f, 1.0e30f, -1.0e30f)));
        EXPECT_EQ(limits[0], -1.0f) << c.name;
        EXPECT_EQ(limits[1], 1.0f) << c.name;
        EXPECT_EQ(limits[2], 0.0f) << c.name;
        EXPECT_EQ(limits[3], 0.0f) << c.name;
    }
}

TEST(VectorMath, ExpIsWithinTwoUnitsInTheLastPlaceOfStd)
{
    std::int64_t worst = 0;
    // Stays in the range where float exp gives finite, normal results.
    for (float x = -87.0f; x < 88.0f; x += 3.0e-5f)
    {
        alignas(16) float lanes[4];
        // All four lanes hold x, and only lane 0 is checked.
        _mm_store_ps(lanes, orvane::simd::exp(_mm_set1_ps(x)));
        worst = std::max(worst, ulpDistance(lanes[0], std::exp(x)));
    }
    EXPECT_LE(worst, 2);
}
