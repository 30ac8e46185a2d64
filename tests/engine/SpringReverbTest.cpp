#include "engine/SpringReverb.h"
#include "EffectUnitHarness.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
constexpr int kGlideSamples = 9600; // the pre-delay glides over 100 ms

// First sample whose magnitude reaches a hundredth of the response's peak.
int onsetOf(const std::vector<float>& data)
{
    const auto threshold = 0.01f * peakAbs(data);
    for (size_t i = 0; i < data.size(); ++i)
        if (std::abs(data[i]) >= threshold)
            return static_cast<int>(i);
    return -1;
}

// The wet signal alone (mix 1, tone open) of a fresh unit for an impulse at sample impulseAt, from the impulse on.
std::vector<float> wetImpulseResponse(float preDelay, int impulseAt, int length)
{
    EmbeddedSpringReverb spring;
    spring.prepare(kSampleRate, kBlockSize);
    spring.setTone(0.5f);
    spring.setPreDelay(preDelay);
    std::vector<float> left(static_cast<size_t>(impulseAt + length)), right(left.size());
    left[static_cast<size_t>(impulseAt)] = right[static_cast<size_t>(impulseAt)] = 1.0f;
    auto mix = settledRamp(1.0f);
    auto enable = settledRamp(1.0f);
    processInBlocks(spring, left, right, mix, enable);
    return std::vector<float>(left.begin() + impulseAt, left.end());
}
} // namespace

TEST(SpringReverb, PreDelayShiftsTheWetSignal)
{
    // A fresh unit per setting: the spring's tail rings for seconds.
    const auto direct = onsetOf(wetImpulseResponse(0.0f, kGlideSamples, 4800));
    ASSERT_GE(direct, 0);

    for (const auto& [preDelay, samples] : {std::pair{0.25f, 6000}, std::pair{1.0f, 24000}})
        EXPECT_EQ(onsetOf(wetImpulseResponse(preDelay, kGlideSamples, samples + 4800)), direct + samples) << preDelay;
}

TEST(SpringReverb, PreDelayedAudioCrossesTheRingsWrap)
{
    // The ring is written at falling positions from its top; sample (ring length - 1) is the first written at the
    // top again. An impulse written shortly before that comes out the pre-delay later, after the wrap, exactly as an
    // impulse far from it does.
    constexpr float kPreDelay = 0.25f;
    constexpr int kDelaySamples = 6000; // a quarter of 0.5 s at 48 kHz
    constexpr int kLength = kDelaySamples + 4800;
    EmbeddedSpringReverb prepared;
    prepared.prepare(kSampleRate, kBlockSize);
    const int wrapAt = prepared.getPreDelayRingSamples() - 1;

    const auto direct = onsetOf(wetImpulseResponse(0.0f, kGlideSamples, 4800));
    const auto farFromTheWrap = wetImpulseResponse(kPreDelay, kGlideSamples, kLength);
    const auto acrossTheWrap = wetImpulseResponse(kPreDelay, wrapAt - kDelaySamples / 2, kLength);
    ASSERT_GE(direct, 0);

    EXPECT_EQ(onsetOf(acrossTheWrap), direct + kDelaySamples);
    const auto peak = peakAbs(farFromTheWrap);
    for (size_t i = 0; i < acrossTheWrap.size(); ++i)
        ASSERT_NEAR(acrossTheWrap[i], farFromTheWrap[i], 1.0e-4f * peak) << i;
}

TEST(SpringReverb, BlocksLongerThanPreparedAreProcessedInPieces)
{
    EmbeddedSpringReverb split, whole;
    split.prepare(kSampleRate, 128);
    whole.prepare(kSampleRate, 1024);
    for (auto* unit : {&split, &whole})
    {
        unit->setTone(0.3f);
        unit->setPreDelay(0.01f);
    }

    auto a = makeNoise(1024, 0.5f, 41);
    auto b = a, c = a, d = a;
    auto mixA = settledRamp(0.7f), mixB = settledRamp(0.7f);
    auto enableA = settledRamp(1.0f), enableB = settledRamp(1.0f);
    split.process(a.data(), b.data(), 1024, mixA, enableA);
    whole.process(c.data(), d.data(), 1024, mixB, enableB);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], c[i], 1.0e-4f) << i;
}

// The convolution is built by the first prepare rather than by the constructor (which built it for 44100 Hz and
// 512-sample blocks, rebuilt by any prepare at other settings). A unit prepared once must render sample for sample
// what a unit built at those initial settings and then prepared does.
TEST(SpringReverb, FirstPrepareRendersAsABuildAtTheInitialSettingsThenARebuild)
{
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = {{48000.0, 512}, {44100.0, 512}, {44100.0, 64}, {96000.0, 256}};

    for (const auto& c : cases)
    {
        EmbeddedSpringReverb reference, preparedOnce;
        reference.prepare(44100.0, 512);
        reference.prepare(c.rate, c.block);
        preparedOnce.prepare(c.rate, c.block);

        std::vector<float> left[2], right[2];
        for (int u = 0; u < 2; ++u)
        {
            auto* unit = u == 0 ? &reference : &preparedOnce;
            unit->setTone(0.6f);
            unit->setPreDelay(0.02f);
            left[u] = makeNoise(static_cast<int>(c.rate / 4), 0.5f, 7);
            right[u] = makeNoise(static_cast<int>(c.rate / 4), 0.5f, 8);
            auto mix = settledRamp(0.8f);
            auto enable = settledRamp(1.0f);
            processInBlocks(*unit, left[u], right[u], mix, enable, c.block);
        }

        ASSERT_GT(peakAbs(left[0]), 0.0f);
        for (size_t i = 0; i < left[0].size(); ++i)
        {
            ASSERT_EQ(left[0][i], left[1][i]) << c.rate << " Hz, block " << c.block << ", sample " << i;
            ASSERT_EQ(right[0][i], right[1][i]) << c.rate << " Hz, block " << c.block << ", sample " << i;
        }
    }
}

// The pre-delay ring holds half a second at the prepared rate (32768 samples at 48 kHz, 65536 at 96 kHz, 131072 at
// 192 kHz). Preparing for a higher rate grows it and keeps every sample at its age: an impulse still inside the
// pre-delay comes out after the prepare exactly when it would have.
TEST(SpringReverb, PreDelayedAudioOutlivesAPrepareThatGrowsTheRing)
{
    constexpr int kBlock = 256;
    constexpr int kDelaySamples = 12000; // "Spring PreDelay" 0.5 at 48 kHz; the delay stays in samples until set again
    constexpr int kImpulseAt = 9728;     // after the 100 ms glide
    constexpr int kPrepareAt = kImpulseAt + 6144;
    constexpr int kLength = 123 * kBlock; // past the delayed impulse's onset

    EmbeddedSpringReverb direct;
    direct.prepare(96000.0, kBlock);
    direct.setTone(0.5f);
    direct.setPreDelay(0.0f);

    EmbeddedSpringReverb spring;
    spring.prepare(kSampleRate, kBlock);
    spring.setTone(0.5f);
    spring.setPreDelay(0.5f);
    EXPECT_EQ(spring.getPreDelayRingSamples(), 32768);

    std::vector<float> left(kLength), right(kLength), impulseLeft(kLength), impulseRight(kLength);
    left[kImpulseAt] = right[kImpulseAt] = impulseLeft[kImpulseAt] = impulseRight[kImpulseAt] = 1.0f;
    auto mix = settledRamp(1.0f), enable = settledRamp(1.0f), directMix = settledRamp(1.0f);
    for (int start = 0; start < kLength; start += kBlock)
    {
        if (start == kPrepareAt)
        {
            spring.prepare(96000.0, kBlock);
            EXPECT_EQ(spring.getPreDelayRingSamples(), 65536);
        }
        spring.process(left.data() + start, right.data() + start, kBlock, mix, enable);
        direct.process(impulseLeft.data() + start, impulseRight.data() + start, kBlock, directMix, enable);
    }

    const auto onset = onsetOf(std::vector<float>(left.begin() + kImpulseAt, left.end()));
    const auto directOnset = onsetOf(std::vector<float>(impulseLeft.begin() + kImpulseAt, impulseLeft.end()));
    ASSERT_GE(directOnset, 0);
    EXPECT_EQ(onset, kDelaySamples + directOnset);

    EmbeddedSpringReverb highest;
    highest.prepare(192000.0, kBlock);
    EXPECT_EQ(highest.getPreDelayRingSamples(), 131072);
}
