/*
 * Tests the stereo buffer helpers on ramp buffers in which every sample is distinct, so a wrong
 * channel, a wrong index or a stray write shows up. A table of lambdas runs each mix, add, sum and
 * copy helper for four of six samples into a three-channel destination, checks the written region
 * against a per-sample formula and checks that everything else is unchanged. Further tests cover a
 * mono destination, non-positive counts, and copyWindowWithFades: how its start and end fractions
 * pick the window, NaN and out-of-range fractions, and linear and curved fades whose lengths are
 * fractions of the window.
 */
#include "dsp/StereoBufferHelpers.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
using Buffer = juce::AudioBuffer<float>;

// Channel c, sample i holds base + 10 c + i.
Buffer makeRamp(int channels, int samples, float base)
{
    // For example, base 100 gives 113 at channel 1, sample 3.
    Buffer buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, base + 10.0f * (float)c + (float)i);
    return buffer;
}

std::vector<float> channelOf(const Buffer& buffer, int channel)
{
    // Copies a whole channel into a vector so channels compare with a single EXPECT_EQ.
    return {buffer.getReadPointer(channel), buffer.getReadPointer(channel) + buffer.getNumSamples()};
}
} // namespace

TEST(StereoBufferHelpers, OperationsTouchTheirChannelsAndFirstSamples)
{
    struct Case
    {
        const char* name;
        std::function<void(Buffer&, Buffer&, Buffer&)> run; // destination, source, second source
        int channels;                                       // channels written
        std::function<float(float, float, float)> expected; // destination, source, second
    };
    const std::vector<Case> cases{
        {"mixStereoBuffers", [](Buffer& d, Buffer& s, Buffer&) { orvane::mixStereoBuffers(d, s, 4, 0.5f, 2.0f); }, 2,
         [](float d, float s, float) { return d * 0.5f + s * 2.0f; }},
        {"addStereoBuffer", [](Buffer& d, Buffer& s, Buffer&) { orvane::addStereoBuffer(d, s, 4); }, 2,
         [](float d, float s, float) { return d + s; }},
        {"sumStereoBuffers", [](Buffer& d, Buffer& s, Buffer& t) { orvane::sumStereoBuffers(d, s, t, 4); }, 2,
         [](float, float s, float t) { return s + t; }},
        {"mixFirstChannel", [](Buffer& d, Buffer& s, Buffer&) { orvane::mixFirstChannel(d, s, 4, 3.0f, -1.0f); }, 1,
         [](float d, float s, float) { return d * 3.0f - s; }},
        {"copyFirstChannel", [](Buffer& d, Buffer& s, Buffer&) { orvane::copyFirstChannel(d, s, 4); }, 1,
         [](float, float s, float) { return s; }},
        {"copyStereoChannels", [](Buffer& d, Buffer& s, Buffer&) { orvane::copyStereoChannels(d, s, 4); }, 2,
         [](float, float s, float) { return s; }},
    };

    for (const auto& tc : cases)
    {
        // A third destination channel and two extra samples show whether a helper writes past two
        // channels or past the count of 4.
        auto destination = makeRamp(3, 6, 0.0f);
        auto source = makeRamp(2, 6, 100.0f);
        auto second = makeRamp(2, 6, 1000.0f);
        // A copy of the ramp, so unwritten samples can be checked against their old values.
        const auto before = destination;

        {
            kav41test::ScopedRealtimeCheck check;
            tc.run(destination, source, second);
            EXPECT_EQ(check.allocations(), 0) << tc.name;
        }

        for (int c = 0; c < 3; ++c)
        {
            for (int i = 0; i < 6; ++i)
            {
                const float old = before.getSample(c, i);
                const bool written = c < tc.channels && i < 4;
                // Most formulas ignore the second source, which only sumStereoBuffers reads.
                const float expected = written ? tc.expected(old, source.getSample(c, i), second.getSample(c, i)) : old;
                EXPECT_EQ(destination.getSample(c, i), expected) << tc.name << " channel " << c << " sample " << i;
            }
        }
    }
}

TEST(StereoBufferHelpers, MonoOutputCopyLeavesTheSecondChannel)
{
    auto stereo = makeRamp(2, 8, 1.0f);
    Buffer mono(1, 8);
    mono.clear();
    orvane::copyFirstChannel(mono, stereo, 8);
    EXPECT_EQ(channelOf(mono, 0), channelOf(stereo, 0));
    // Writing drops the buffer's cleared flag, so later reads do not take it for silence.
    EXPECT_FALSE(mono.hasBeenCleared());

    Buffer twoChannels(2, 8);
    twoChannels.clear();
    twoChannels.setSample(1, 3, 7.0f);
    orvane::copyFirstChannel(twoChannels, stereo, 8);
    EXPECT_EQ(channelOf(twoChannels, 0), channelOf(stereo, 0));
    // The second destination channel keeps its 7 and its zeros; copyFirstChannel touches channel 0
    // only.
    EXPECT_EQ(twoChannels.getSample(1, 3), 7.0f);
    EXPECT_EQ(twoChannels.getSample(1, 4), 0.0f);
}

TEST(StereoBufferHelpers, NonPositiveCountsOnlyMarkTheBuffers)
{
    Buffer destination(2, 4), source(2, 4);
    destination.clear();
    source.clear();
    orvane::addStereoBuffer(destination, source, 0);
    orvane::copyStereoChannels(destination, source, -3);
    EXPECT_FALSE(destination.hasBeenCleared());
    // Counts of 0 and -3 copy nothing, yet both buffers, the source included, lose their cleared
    // flag.
    EXPECT_FALSE(source.hasBeenCleared());
    // The sample keeps its zero, showing nothing was copied.
    EXPECT_EQ(destination.getSample(1, 0), 0.0f);
}

TEST(StereoBufferHelpers, WindowBoundsFollowTheFractions)
{
    auto source = makeRamp(2, 100, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float start, end;
        int firstSample, length;
    };
    const std::vector<Case> cases{
        {"middle half", 0.25f, 0.75f, 25, 50},   {"end before start", 0.5f, 0.25f, 50, 1},
        {"start at the end", 1.0f, 1.0f, 99, 1}, {"NaN end runs to the end", 0.5f, nan, 50, 50},
        {"NaN start", nan, 0.1f, 0, 10},         {"out of range", -2.0f, 5.0f, 0, 100},
    };

    for (const auto& tc : cases)
    {
        // Both fade lengths are 0, so only the window selection is under test.
        const auto window = orvane::copyWindowWithFades(source, tc.start, tc.end, 0.0f, 0.5f, 0.0f, 0.5f);
        ASSERT_EQ(window.getNumSamples(), tc.length) << tc.name;
        ASSERT_EQ(window.getNumChannels(), 2) << tc.name;
        EXPECT_EQ(window.getSample(0, 0), (float)tc.firstSample) << tc.name;
        // The last sample of channel 1 holds 10 plus its source index, which pins both the offset
        // and the length.
        EXPECT_EQ(window.getSample(1, tc.length - 1), 10.0f + (float)(tc.firstSample + tc.length - 1)) << tc.name;
    }

    EXPECT_EQ(orvane::copyWindowWithFades(Buffer(), 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f).getNumChannels(), 0);
    EXPECT_EQ(orvane::copyWindowWithFades(Buffer(2, 0), 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f).getNumSamples(), 0);

    // Only the first two channels carry audio; a cleared source gives silence.
    auto wide = makeRamp(3, 10, 1.0f);
    const auto wideWindow = orvane::copyWindowWithFades(wide, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f);
    // Channel 1 sample 5 of the source is 1 + 10 + 5 = 16; the window keeps a third channel but
    // leaves it at zero.
    EXPECT_EQ(wideWindow.getSample(1, 5), 16.0f);
    EXPECT_EQ(wideWindow.getSample(2, 5), 0.0f);
    wide.clear();
    // A cleared source must give a window whose first ten samples have zero magnitude.
    EXPECT_EQ(orvane::copyWindowWithFades(wide, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f).getMagnitude(0, 10), 0.0f);
}

TEST(StereoBufferHelpers, LinearFades)
{
    Buffer ones(2, 8);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(ones.getWritePointer(c), 1.0f, 8);

    // A fade-in over the whole four-sample window with shape 0.5 is linear: gains i / 4 for i = 0
    // to 3.
    const auto fadeIn = orvane::copyWindowWithFades(ones, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f);
    EXPECT_EQ(channelOf(fadeIn, 1), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));

    const auto fadeOut = orvane::copyWindowWithFades(ones, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f);
    // A fade-out of half of eight samples covers samples 4 to 7 with gains (8 - i) / 4, from 1
    // down to 0.25.
    EXPECT_EQ(channelOf(fadeOut, 0), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f}));

    // Overlapping fades multiply.
    const auto both = orvane::copyWindowWithFades(ones, 0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.5f);
    // Each of the four samples is the fade-in gain i / 4 times the fade-out gain (4 - i) / 4.
    EXPECT_EQ(channelOf(both, 0), (std::vector<float>{0.0f, 0.25f * 0.75f, 0.5f * 0.5f, 0.75f * 0.25f}));
}

TEST(StereoBufferHelpers, CurvedFadesSpanTheirLengthMonotonically)
{
    // A half-length fade on 200 samples spans 100 samples.
    Buffer ones(2, 200);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(ones.getWritePointer(c), 1.0f, 200);

    for (float shape : {0.0f, 0.2f, 0.8f, 1.0f})
    {
        // Fade-in over the first 100 samples: 0 at sample 0, 1 at sample 100, rising in between; a low shape is near
        // full gain half way, a high one near silence.
        const auto in = orvane::copyWindowWithFades(ones, 0.0f, 1.0f, 0.5f, shape, 0.0f, 0.5f);
        EXPECT_NEAR(in.getSample(0, 0), 0.0f, 1.0e-4f) << "shape " << shape;
        EXPECT_NEAR(in.getSample(1, 100), 1.0f, 1.0e-4f) << "shape " << shape;
        for (int i = 1; i <= 100; ++i)
            ASSERT_GE(in.getSample(0, i), in.getSample(0, i - 1)) << "shape " << shape << " sample " << i;
        if (shape < 0.5f)
            EXPECT_GT(in.getSample(0, 50), 0.75f) << "shape " << shape;
        else
            EXPECT_LT(in.getSample(0, 50), 0.25f) << "shape " << shape;

        // Fade-out over the last 100 samples: 1 at sample 100, falling to 0 on the last sample.
        const auto out = orvane::copyWindowWithFades(ones, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, shape);
        // Sample 99 lies before the fade-out and must stay exactly 1.
        EXPECT_EQ(out.getSample(0, 99), 1.0f);
        EXPECT_NEAR(out.getSample(1, 100), 1.0f, 1.0e-4f) << "shape " << shape;
        EXPECT_NEAR(out.getSample(0, 199), 0.0f, 1.0e-4f) << "shape " << shape;
        for (int i = 101; i < 200; ++i)
            ASSERT_LE(out.getSample(0, i), out.getSample(0, i - 1)) << "shape " << shape << " sample " << i;
        if (shape < 0.5f)
            EXPECT_GT(out.getSample(0, 150), 0.75f) << "shape " << shape;
        else
            EXPECT_LT(out.getSample(0, 150), 0.25f) << "shape " << shape;
    }

    // Curves touch only the first two channels of a wider source; linear fades touch every channel.
    auto wide = makeRamp(3, 10, 1.0f);
    const auto curved = orvane::copyWindowWithFades(wide, 0.0f, 1.0f, 0.5f, 0.1f, 0.0f, 0.5f);
    // With shape 0.1 the fade-in starts at exactly zero on channel 0.
    EXPECT_EQ(curved.getSample(0, 0), 0.0f);
    EXPECT_EQ(curved.getSample(1, 0), 11.0f) << "a source of three channels curves channel 0 only";
}
