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
} // namespace

TEST(SpringReverb, PreDelayShiftsTheWetSignal)
{
    // A fresh unit per setting: the spring's tail rings for seconds.
    auto wetImpulseResponse = [](float preDelay, int length)
    {
        SpringReverb spring;
        spring.prepare(kSampleRate, kBlockSize);
        spring.setTone(0.5f);
        spring.setPreDelay(preDelay);
        std::vector<float> left(static_cast<size_t>(kGlideSamples + length)), right(left.size());
        left[kGlideSamples] = right[kGlideSamples] = 1.0f;
        auto mix = settledRamp(1.0f);
        auto enable = settledRamp(1.0f);
        processInBlocks(spring, left, right, mix, enable);
        return std::vector<float>(left.begin() + kGlideSamples, left.end());
    };

    const auto direct = onsetOf(wetImpulseResponse(0.0f, 4800));
    ASSERT_GE(direct, 0);

    for (const auto& [preDelay, samples] : {std::pair{0.25f, 6000}, std::pair{1.0f, 24000}})
        EXPECT_EQ(onsetOf(wetImpulseResponse(preDelay, samples + 4800)), direct + samples) << preDelay;
}

TEST(SpringReverb, PreDelayWriteIndexWrapsWithinTheRing)
{
    SpringReverb spring;
    spring.prepare(kSampleRate, 512);
    spring.setPreDelay(0.0f);

    const int total = SpringReverb::kPreDelaySamples + 1000;
    auto left = makeNoise(total, 0.1f, 31);
    auto right = left;
    auto mix = settledRamp(0.5f);
    auto enable = settledRamp(1.0f);
    processInBlocks(spring, left, right, mix, enable, 512);

    EXPECT_EQ(spring.getPreDelayWriteIndex(),
              (SpringReverb::kPreDelaySamples - 1 - total) & (SpringReverb::kPreDelaySamples - 1));
    EXPECT_GE(spring.getPreDelayWriteIndex(), 0);
}

TEST(SpringReverb, BlocksLongerThanPreparedAreProcessedInPieces)
{
    SpringReverb split, whole;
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
