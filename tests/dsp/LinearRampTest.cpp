/*
 * Tests the linear ramp: even steps toward a target, an exact landing on it, a zero-length ramp
 * that jumps at once, repeated targets that don't restart the ramp, and the defaults of a new
 * ramp.
 */
#include "dsp/LinearRamp.h"

#include <gtest/gtest.h>

namespace
{
// setCurrentAndTarget sets the value before reset fixes the length from sample rate × seconds.
orvane::LinearRamp makeRamp(double sampleRate, double seconds, float start)
{
    orvane::LinearRamp ramp;
    ramp.setCurrentAndTarget(start);
    ramp.reset(sampleRate, seconds);
    return ramp;
}
} // namespace

TEST(LinearRamp, StepsEvenlyAndLandsExactlyOnTheTarget)
{
    // 1000 × 0.007 = 7 steps, each (0.9 - 0.1)/7.
    auto ramp = makeRamp(1000.0, 0.007, 0.1f); // 7 steps
    ramp.setTarget(0.9f);
    const float step = (0.9f - 0.1f) / 7.0f;

    float expected = 0.1f;
    for (int i = 1; i < 7; ++i)
    {
        expected += step;
        EXPECT_FLOAT_EQ(ramp.getNext(), expected) << "step " << i;
        EXPECT_TRUE(ramp.isActive());
    }

    // The last step lands exactly on the target rather than on the sum of the float steps.
    EXPECT_EQ(ramp.getNext(), 0.9f);
    EXPECT_FALSE(ramp.isActive());
    EXPECT_EQ(ramp.getNext(), 0.9f);
}

TEST(LinearRamp, ZeroLengthChangesAtOnce)
{
    // 44100 × 0.00001 = 0.441 steps, which rounds down to 0, so the target is taken at once.
    auto ramp = makeRamp(44100.0, 0.00001, 0.0f); // 0.44 steps -> 0
    ramp.setTarget(0.5f);
    EXPECT_FALSE(ramp.isActive());
    EXPECT_EQ(ramp.getCurrent(), 0.5f);
    EXPECT_EQ(ramp.getNext(), 0.5f);
}

TEST(LinearRamp, SameTargetDoesNotRestartAndResetEndsAtTarget)
{
    auto ramp = makeRamp(1000.0, 0.004, 0.0f);
    ramp.setTarget(1.0f);
    ramp.getNext();
    ramp.getNext();
    // The same target again doesn't restart the ramp: two of the four steps are left, and they
    // finish it.
    ramp.setTarget(1.0f);
    ramp.getNext();
    EXPECT_EQ(ramp.getNext(), 1.0f);
    EXPECT_FALSE(ramp.isActive());

    ramp.setTarget(2.0f);
    ramp.getNext();
    // reset during a ramp leaves the value at the target and stops the ramp.
    ramp.reset(1000.0, 0.004);
    EXPECT_EQ(ramp.getCurrent(), 2.0f);
    EXPECT_FALSE(ramp.isActive());
}

TEST(LinearRamp, NewRampStartsAtDefaultNotAtOwnerValue)
{
    orvane::LinearRamp ramp;
    EXPECT_EQ(ramp.getCurrent(), 0.01f);
    EXPECT_EQ(ramp.getTarget(), 0.01f);
    EXPECT_EQ(ramp.getLength(), 441);
}
