/*
 * Checks the contract every effect unit shares: settled off passes input untouched, Mix blends wet
 * and dry by each unit's own law, switching on crossfades over the Enable ramp, and process
 * neither allocates nor locks. allUnits builds each unit behind UnitUnderTest, whose process
 * member lets the harness's processInBlocks drive any unit the same way. Every test makes fresh
 * units per case, so state from one run never reaches another, and feeds the same seeded noise to
 * units that are compared.
 */
#include "EffectUnitHarness.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/SpringReverb.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace fxtest;

namespace
{
// One effect unit behind a common face, prepared and set to a representative setting.
struct UnitUnderTest
{
    // Forwards to the wrapped unit's process with the harness's signature, so processInBlocks can
    // take a UnitUnderTest like a unit.
    std::function<void(float*, float*, int, orvane::LinearRamp&, orvane::LinearRamp&)> process;
    // Type-erased ownership that keeps the unit alive as long as this wrapper is copied around.
    std::shared_ptr<void> owner;
};

// Gains of the unit's fully wet output and of the dry signal at a Mix value.
struct MixGains
{
    float wet, dry;
};

// A named unit, a factory that returns a freshly prepared instance on each call, and the unit's
// Mix law used to predict output.
struct UnitCase
{
    const char* name;
    std::function<UnitUnderTest()> make;
    std::function<MixGains(float)> mixLaw;
};

// The lambda captures its own copy of the shared pointer, so the unit outlives the wrapper even if
// owner is dropped.
template <typename Unit> UnitUnderTest wrap(std::shared_ptr<Unit> unit)
{
    return {[unit](float* l, float* r, int n, orvane::LinearRamp& mix, orvane::LinearRamp& enable)
            { unit->process(l, r, n, mix, enable); },
            unit};
}

std::vector<UnitCase> allUnits()
{
    return {
        {"drive",
         []
         {
             auto unit = std::make_shared<DriveEffect>();
             unit->prepare(kSampleRate);
             unit->setDrive(0.5f);
             unit->setTone(0.7f);
             return wrap(unit);
         },
         [](float m) {
             return MixGains{m, 1.0f - m};
         }},
        {"echo",
         []
         {
             auto unit = std::make_shared<EchoEffect>();
             // A fixed seed makes two make() calls yield identical echoes, which the blend and
             // crossfade tests rely on when comparing one unit against another.
             unit->setRandomSeeds(41); // the tests compare units with each other
             unit->prepare(kSampleRate);
             unit->setSync(false);
             unit->setDelayRate(0.5f);
             unit->setTempo(120.0);
             unit->setFeedback(0.3f);
             unit->setInputGate(1.0f);
             unit->reset();
             return wrap(unit);
         },
         [](float m) {
             // The dry path of the echo is 1.5 times louder at Mix 0 than its wet path at Mix 1.
             return MixGains{m, 1.5f * (1.0f - m)};
         }},
        {"phaser",
         []
         {
             auto unit = std::make_shared<PhaserEffect>();
             unit->prepare(kSampleRate);
             unit->setRate(0.45f);
             unit->setFeedback(0.5f);
             return wrap(unit);
         },
         [](float m) {
             // Equal-gain crossover at 0.5: at Mix 0.25 wet is 0.45 and dry 1.0; at 0.75 wet is
             // 1.0 and dry 0.45.
             return MixGains{m >= 0.5f ? 1.0f : 1.8f * m, m <= 0.5f ? 1.0f : 1.8f * (1.0f - m)};
         }},
        {"spring",
         []
         {
             auto unit = std::make_shared<EmbeddedSpringReverb>();
             unit->prepare(kSampleRate, kBlockSize);
             unit->setPreDelay(0.1f);
             unit->setTone(0.5f);
             unit->reset();
             return wrap(unit);
         },
         [](float m) {
             // Square law: at Mix 0.5 wet is 0.25 and dry 0.75.
             return MixGains{m * m, 1.0f - m * m};
         }},
    };
}

// 4800 samples at 0.5 amplitude, a tenth of a second at 48 kHz; the seed makes each call reproduce
// the same input.
std::vector<float> testSignal(juce::int64 seed)
{
    return makeNoise(4800, 0.5f, seed);
}
} // namespace

TEST(EffectUnits, SettledOffIsBitExactBypass)
{
    for (const auto& unitCase : allUnits())
    {
        auto unit = unitCase.make();
        auto left = testSignal(1), right = testSignal(2);
        // Copies of the input taken before processing, since processInBlocks works in place.
        const auto inLeft = left, inRight = right;

        auto mix = settledRamp(0.7f);
        auto enable = settledRamp(0.0f);
        processInBlocks(unit, left, right, mix, enable);

        EXPECT_EQ(left, inLeft) << unitCase.name;
        EXPECT_EQ(right, inRight) << unitCase.name;
        // The skipped path must also leave the Mix ramp untouched, so a later switch-on starts
        // from the value the host set.
        EXPECT_EQ(mix.getCurrent(), 0.7f) << unitCase.name << ": a skipped unit steps no ramp";
    }
}

TEST(EffectUnits, MixAtZeroPassesTheDrySignalWithTheUnitsDryGain)
{
    for (const auto& unitCase : allUnits())
    {
        auto unit = unitCase.make();
        auto left = testSignal(3), right = testSignal(4);
        const auto inLeft = left;

        auto mix = settledRamp(0.0f);
        auto enable = settledRamp(1.0f);
        processInBlocks(unit, left, right, mix, enable);

        // Exact float equality: at Mix 0 the output is the input times the dry gain with no wet
        // contribution at all.
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_FLOAT_EQ(left[i], unitCase.mixLaw(0.0f).dry * inLeft[i]) << unitCase.name << " sample " << i;
    }
}

TEST(EffectUnits, MixBlendsTheFullyWetOutputWithTheDrySignal)
{
    // The unit's state does not depend on the Mix value, so a fully wet run of an identical unit is the reference.
    for (const auto& unitCase : allUnits())
    {
        auto wetUnit = unitCase.make();
        auto wetLeft = testSignal(9), wetRight = testSignal(10);
        const auto dry = wetLeft;
        auto fullMix = settledRamp(1.0f);
        auto enableWet = settledRamp(1.0f);
        processInBlocks(wetUnit, wetLeft, wetRight, fullMix, enableWet);
        // For all four laws the wet gain at Mix 1 is 1, so the ratio below equals gains.wet.
        const auto fullGains = unitCase.mixLaw(1.0f);

        for (float m : {0.25f, 0.49f, 0.5f, 0.75f})
        {
            auto unit = unitCase.make();
            auto left = testSignal(9), right = testSignal(10);
            auto mix = settledRamp(m);
            auto enable = settledRamp(1.0f);
            processInBlocks(unit, left, right, mix, enable);

            const auto gains = unitCase.mixLaw(m);
            // Expected value is the wet reference scaled by the law's wet gain plus the dry input
            // times its dry gain, within 2e-5.
            for (size_t i = 0; i < left.size(); ++i)
                ASSERT_NEAR(left[i], gains.wet / fullGains.wet * wetLeft[i] + gains.dry * dry[i], 2.0e-5f)
                    << unitCase.name << " mix " << m << " sample " << i;
        }
    }
}

TEST(EffectUnits, SwitchingOnCrossfadesLinearlyFromDryToTheUnit)
{
    // settledRamp uses 10 ms, which at 48 kHz is 480 samples.
    constexpr int rampSamples = 480;

    for (const auto& unitCase : allUnits())
    {
        // Two identical units: one fades in, the other runs settled on as the reference.
        auto fading = unitCase.make();
        auto reference = unitCase.make();
        auto left = testSignal(5), right = testSignal(6);
        const auto dry = left;
        auto wetLeft = left, wetRight = right;

        auto mixA = settledRamp(0.8f), mixB = settledRamp(0.8f);
        auto enableOn = settledRamp(1.0f);
        auto enable = settledRamp(0.0f);
        enable.setTarget(1.0f);

        // One block of 544 samples, called directly rather than through processInBlocks, so the
        // last 64 samples check that the fade has settled at fully on.
        fading.process(left.data(), right.data(), rampSamples + 64, mixA, enable);
        reference.process(wetLeft.data(), wetRight.data(), rampSamples + 64, mixB, enableOn);

        for (int i = 0; i < rampSamples + 64; ++i)
        {
            // The ramp is stepped before its first use, so sample 0 already carries 1/480 of the
            // unit; at i = 239 the blend is half and half.
            const float e = juce::jmin(1.0f, static_cast<float>(i + 1) / rampSamples);
            ASSERT_NEAR(left[static_cast<size_t>(i)],
                        wetLeft[static_cast<size_t>(i)] * e + dry[static_cast<size_t>(i)] * (1.0f - e), 1.0e-5f)
                << unitCase.name << " sample " << i;
        }
    }
}

TEST(EffectUnits, ProcessNeitherAllocatesNorLocks)
{
    for (const auto& unitCase : allUnits())
    {
        auto unit = unitCase.make();
        auto left = testSignal(7), right = testSignal(8);
        auto mix = settledRamp(0.2f);
        auto enable = settledRamp(0.0f);
        // Both ramps move during the run so the gliding paths are exercised too.
        enable.setTarget(1.0f);
        mix.setTarget(0.9f);

        // The unit and the buffers are created before the check is constructed, so only the work
        // inside processInBlocks is counted.
        kav41test::ScopedRealtimeCheck check;
        processInBlocks(unit, left, right, mix, enable);

        EXPECT_EQ(check.allocations(), 0) << unitCase.name;
        EXPECT_EQ(check.locks(), 0) << unitCase.name;
    }
}
