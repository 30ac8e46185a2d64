/*
 * Exercises a smoother that holds one linear ramp per channel. prepare(channels, sample rate,
 * seconds) fixes the step count, setTargetValue starts a ramp, getNextValue and skip advance it,
 * and applyGain multiplies or divides audio by the running value. Channel -1 addresses every
 * channel in setTargetValue, skip and isSmoothing. The tests cover exact landing on the target,
 * repeated and NaN targets, what prepare keeps, a zero-length ramp, and gain on pointers, blocks
 * and buffers without allocating.
 */
#include "dsp/MultiChannelSmoothedValue.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

template class orvane::MultiChannelSmoothedValue<float>;
template class orvane::MultiChannelSmoothedValue<double>;

namespace
{
using Smoother = orvane::MultiChannelSmoothedValue<float>;

// 441 steps per ramp (0.01 s at 44.1 kHz).
Smoother makeSmoother(int channels)
{
    Smoother smoother;
    // 44100 Hz times 0.01 s gives the 441 steps the tests count.
    smoother.prepare(channels, 44100.0, 0.01);
    return smoother;
}
} // namespace

TEST(MultiChannelSmoothedValue, RampsLinearlyThenReturnsTheExactTarget)
{
    auto smoother = makeSmoother(2);
    // From the default current value of 0, step i of channel 0 reads i / 441. isSmoothing(-1) is
    // true while any channel ramps.
    smoother.setTargetValue(1.0f, 0);
    EXPECT_TRUE(smoother.isSmoothing(0));
    EXPECT_FALSE(smoother.isSmoothing(1));
    EXPECT_TRUE(smoother.isSmoothing(-1));

    for (int i = 1; i <= 441; ++i)
        ASSERT_NEAR(smoother.getNextValue(0), (float)i / 441.0f, 1.0e-4f) << "step " << i;

    EXPECT_FALSE(smoother.isSmoothing(-1));
    // After the last step the value is exactly 1.0f, checked with EXPECT_EQ, and it stays there.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(smoother.getNextValue(0), 1.0f);

    EXPECT_EQ(smoother.getNextValue(1), 0.0f) << "other channels stay idle";
}

TEST(MultiChannelSmoothedValue, SameTargetDoesNotRestartAndSkipLandsOnTarget)
{
    auto smoother = makeSmoother(1);
    smoother.setTargetValue(1.0f, 0);
    for (int i = 0; i < 400; ++i)
        smoother.getNextValue(0);

    // After 400 steps, setting the unchanged target again must leave 41 steps, not start a fresh
    // 441.
    smoother.setTargetValue(1.0f, 0);
    for (int i = 0; i < 41; ++i)
        smoother.getNextValue(0);
    EXPECT_FALSE(smoother.isSmoothing(0)) << "re-setting the target must not restart the ramp";

    smoother.setTargetValue(-1.0f, -1);
    // Skipping 100 of 441 steps leaves the ramp running. Skipping 1000 on every channel runs past
    // the end and lands exactly on -1.
    smoother.skip(100, 0);
    EXPECT_TRUE(smoother.isSmoothing(0));
    smoother.skip(1000, -1);
    EXPECT_EQ(smoother.getCurrentValue(0), -1.0f);
    EXPECT_FALSE(smoother.isSmoothing(0));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    smoother.setTargetValue(nan, 0);
    EXPECT_TRUE(smoother.isSmoothing(0)) << "NaN counts as a new target";
}

TEST(MultiChannelSmoothedValue, SkipMovesByWholeSteps)
{
    auto smoother = makeSmoother(1);
    // 4.41 over 441 steps is 0.01 a step, so skip(100) reaches 1.0 and the next read gives 1.01.
    smoother.setTargetValue(4.41f, 0); // step 0.01
    smoother.skip(100, 0);
    EXPECT_NEAR(smoother.getCurrentValue(0), 1.0f, 1.0e-5f);
    EXPECT_NEAR(smoother.getNextValue(0), 1.01f, 1.0e-5f);
}

TEST(MultiChannelSmoothedValue, PrepareWithNewChannelCountCopiesFirstTargetAndStopsRamps)
{
    auto smoother = makeSmoother(2);
    smoother.setTargetValue(0.5f, 0);
    smoother.setTargetValue(0.25f, 1);
    // Channel 0 has taken one step toward 0.5, and channel 1 none toward 0.25.
    smoother.getNextValue(0);

    // A new channel count gives every channel channel 0's target, 0.5 rather than channel 1's
    // 0.25. That value becomes both target and current value, and no ramp is left.
    smoother.prepare(4, 44100.0, 0.01);
    EXPECT_FALSE(smoother.isSmoothing(-1));
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(smoother.getTargetValue(c), 0.5f) << "channel " << c;
        EXPECT_EQ(smoother.getCurrentValue(c), 0.5f) << "channel " << c;
    }

    smoother.setTargetValue(0.75f, 3);
    smoother.getNextValue(3);
    // With the channel count unchanged, each ramp ends at its own target instead, and channel 0's
    // target is not copied to the other channels.
    smoother.prepare(4, 44100.0, 0.01);
    EXPECT_EQ(smoother.getCurrentValue(3), 0.75f) << "same channel count ends ramps at their own targets";
    EXPECT_EQ(smoother.getTargetValue(0), 0.5f);
}

TEST(MultiChannelSmoothedValue, ZeroLengthChangesAtOnce)
{
    // With zero steps, a target set on every channel becomes the current value at once.
    Smoother smoother; // never prepared: ramp length 0
    smoother.setTargetValue(0.3f, -1);
    EXPECT_FALSE(smoother.isSmoothing(0));
    EXPECT_EQ(smoother.getCurrentValue(0), 0.3f);
    EXPECT_EQ(smoother.getNextValue(0), 0.3f);
}

TEST(MultiChannelSmoothedValue, AppliesItselfAsGainToPointers)
{
    struct Case
    {
        const char* name;
        bool invert;
        bool smoothing;
        bool outOfPlace;
    };
    const std::vector<Case> cases{
        {"static multiply", false, false, false}, {"static divide", true, false, false},
        {"ramp multiply", false, true, false},    {"ramp divide", true, true, false},
        {"ramp out of place", false, true, true}, {"static divide out of place", true, false, true},
    };

    // Each case applies the gain to 64 samples of 3.0 and expects 3 times gain, or 3 divided by
    // gain when inverted. A ramp from 2 to 4 needs 441 steps, so after 64 samples it is still
    // running.
    for (const auto& tc : cases)
    {
        auto smoother = makeSmoother(1);
        smoother.setCurrentAndTargetValue(2.0f, 0);
        smoother.setInvertGain(tc.invert);
        if (tc.smoothing)
            smoother.setTargetValue(4.0f, 0);

        // The reference leaves invert off; it only supplies the gain sequence, one value per
        // sample.
        auto reference = makeSmoother(1);
        reference.setCurrentAndTargetValue(2.0f, 0);
        if (tc.smoothing)
            reference.setTargetValue(4.0f, 0);

        constexpr int numSamples = 64;
        std::vector<float> source(numSamples, 3.0f), destination(numSamples, 0.0f);
        // applyGain writes to destination when out of place, otherwise back into source.
        auto& output = tc.outOfPlace ? destination : source;
        {
            kav41test::ScopedRealtimeCheck check;
            if (tc.outOfPlace)
                smoother.applyGain(destination.data(), source.data(), numSamples, 0);
            else
                smoother.applyGain(source.data(), numSamples, 0);
            EXPECT_EQ(check.allocations(), 0) << tc.name;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = reference.getNextValue(0);
            const float expected = tc.invert ? 3.0f / gain : 3.0f * gain;
            ASSERT_NEAR(output[(size_t)i], expected, 1.0e-5f) << tc.name << " sample " << i;
        }
        EXPECT_EQ(smoother.isSmoothing(0), tc.smoothing) << tc.name << ": the ramp advanced once per sample";
    }
}

TEST(MultiChannelSmoothedValue, OneChannelServesAWholeBlock)
{
    auto smoother = makeSmoother(1);
    smoother.setTargetValue(1.0f, 0);

    juce::AudioBuffer<float> buffer(3, 8);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), (float)(c + 1), 8);

    juce::dsp::AudioBlock<float> block(buffer);
    // Samples 2 to 5 of all three channels share the single channel's ramp. Channel c's sample 2 +
    // i becomes (c + 1)(i + 1) / 441, so the ramp advances once per sample, not once per channel.
    smoother.applyGain(block.getSubBlock(2, 4));

    for (int c = 0; c < 3; ++c)
    {
        const float* data = buffer.getReadPointer(c);
        EXPECT_EQ(data[0], (float)(c + 1));
        EXPECT_EQ(data[1], (float)(c + 1));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(data[2 + i], (float)(c + 1) * (float)(i + 1) / 441.0f, 1.0e-6f) << "channel " << c;
        EXPECT_EQ(data[6], (float)(c + 1)) << "samples after the sub-block stay";
    }
}

TEST(MultiChannelSmoothedValue, BlockChannelsBeyondTheSmootherAreLeftAlone)
{
    auto smoother = makeSmoother(2);
    smoother.setCurrentAndTargetValue(0.5f, 0);
    smoother.setCurrentAndTargetValue(0.25f, 1);

    juce::AudioBuffer<float> buffer(3, 16);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 16);

    // The smoother has two channels and the buffer three, so channel 2 keeps its 1.0.
    smoother.applyGain(juce::dsp::AudioBlock<float>(buffer));
    EXPECT_EQ(buffer.getSample(0, 7), 0.5f);
    EXPECT_EQ(buffer.getSample(1, 7), 0.25f);
    EXPECT_EQ(buffer.getSample(2, 7), 1.0f);

    // Only the first 8 samples are scaled again: sample 7 of channel 0 goes from 0.5 to 0.25.
    smoother.applyGain(buffer, 8);
    EXPECT_EQ(buffer.getSample(0, 7), 0.25f);
    EXPECT_EQ(buffer.getSample(0, 8), 0.5f) << "only the first samples are touched";
    EXPECT_EQ(buffer.getSample(2, 7), 1.0f);
}

TEST(MultiChannelSmoothedValue, BufferGainFollowsTheBuffersClearFlag)
{
    // AudioBuffer keeps a clear flag. A static gain leaves a cleared buffer flagged. setSample
    // drops the flag, so the zero gain must really write zeros. A ramp writes every channel and
    // clears the flag.
    auto smoother = makeSmoother(1);
    smoother.setCurrentAndTargetValue(0.5f, 0);

    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    smoother.applyGain(buffer, 8);
    EXPECT_TRUE(buffer.hasBeenCleared()) << "a static gain on a clear buffer does nothing";

    smoother.setCurrentAndTargetValue(0.0f, 0);
    buffer.setSample(0, 3, 1.0f);
    smoother.applyGain(buffer, 8);
    EXPECT_EQ(buffer.getSample(0, 3), 0.0f);

    smoother.setTargetValue(1.0f, 0);
    buffer.clear();
    smoother.applyGain(buffer, 8);
    EXPECT_FALSE(buffer.hasBeenCleared()) << "a ramp touches every channel";
}
