/*
 * Tests the low-frequency oscillator: waveform shapes at known phases, period and rate glide,
 * pulse width, random shapes and seeds, depth glide, phase setters, and whether processing
 * allocates or locks. Each getNextSample call returns the value for the current phase and then
 * advances it. The increment follows a rate that glides toward its target, so most tests turn the
 * glide off to get exact cycle lengths. prepare sets the call rate; before it the phase moves one
 * radian per call and depth changes land at once.
 */
#include "dsp/Lfo.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr double kPi = juce::MathConstants<double>::pi;

// 10 Hz at 1000 calls per second: one cycle every 100 calls, no rate glide.
constexpr double kCallRate = 1000.0;
constexpr double kRateHz = 10.0;
// 1000 calls per second divided by 10 Hz gives 100 calls per cycle, so call n sits at phase
// 2πn/100.
constexpr int kCycleCalls = 100;

orvane::Lfo makeLfo(int waveform, double rateHz = kRateHz, double callRate = kCallRate)
{
    orvane::Lfo lfo;
    // A zero ramp time puts the rate on its target at once, so the first cycle is already exactly
    // 100 calls.
    lfo.setRateRampTime(0.0);
    lfo.setFrequency(rateHz);
    lfo.setWaveform(waveform);
    lfo.prepare(callRate);
    return lfo;
}

std::vector<float> render(orvane::Lfo& lfo, int calls)
{
    std::vector<float> out(static_cast<size_t>(calls));
    for (auto& x : out)
        x = lfo.getNextSample();
    return out;
}
} // namespace

TEST(Lfo, WaveformsFollowTheirCurves)
{
    using W = orvane::Lfo::Waveform;
    struct Case
    {
        int waveform;
        int call; // position in the 100-call cycle
        double expected;
    };
    // Expected rising-exponential value half a cycle in; the falling form mirrors it with the sign
    // flipped.
    const double risingExpHalf = 2.0 * (1.0 - std::pow(1.0 + kPi, -kPi)) - 1.0;

    // Call 0 returns the value at phase 0, since the phase advances after the value is taken. For
    // example, triangle at call 90 is at 0.9 of the cycle, rising from -1 at 0.75 by 4 per cycle:
    // -1 + 0.15 × 4 = -0.4.
    const std::vector<Case> cases = {
        {W::sine, 0, 0.0},
        {W::sine, 25, 1.0},
        {W::sine, 75, -1.0},
        {W::triangle, 0, 0.0},
        {W::triangle, 25, 1.0},
        {W::triangle, 50, 0.0},
        {W::triangle, 75, -1.0},
        {W::triangle, 90, -0.4},
        {W::risingSaw, 0, -1.0},
        {W::risingSaw, 50, 0.0},
        {W::risingSaw, 99, 0.98},
        {W::fallingSaw, 0, 1.0},
        {W::fallingSaw, 75, -0.5},
        {W::pulse, 0, 1.0},
        {W::pulse, 49, 1.0},
        {W::pulse, 50, -1.0},
        {W::risingHalfCosine, 0, -1.0},
        {W::risingHalfCosine, 50, 0.0},
        {W::fallingHalfCosine, 0, 1.0},
        {W::fallingHalfCosine, 50, 0.0},
        {W::risingExponential, 0, -1.0},
        {W::risingExponential, 50, risingExpHalf},
        {W::fallingExponential, 0, 1.0},
        {W::fallingExponential, 50, -risingExpHalf},
        {11, 30, 0.0},
        {-1, 30, 0.0},
    };

    for (const auto& c : cases)
    {
        auto lfo = makeLfo(c.waveform);
        const auto out = render(lfo, kCycleCalls);
        EXPECT_NEAR(out[static_cast<size_t>(c.call)], c.expected, 1.0e-5)
            << "waveform " << c.waveform << " call " << c.call;
    }
}

TEST(Lfo, UnknownWaveformIsSilentWhileThePhaseRuns)
{
    auto lfo = makeLfo(11);
    for (const float x : render(lfo, 25))
        ASSERT_EQ(x, 0.0f);
    // 25 calls at 2π/100 each leave the phase at π/2, so unknown waveforms still advance the
    // phase.
    EXPECT_NEAR(lfo.getPhase(), kPi / 2.0, 1.0e-9);
}

TEST(Lfo, PeriodInCallsFollowsTheRate)
{
    struct Case
    {
        double callRate, rateHz;
    };
    const std::vector<Case> cases = {{44100.0 / 16.0, 5.5}, {48000.0 / 16.0, 0.3}, {44100.0, 440.0}, {1000.0, 1.0}};

    for (const auto& c : cases)
    {
        auto lfo = makeLfo(orvane::Lfo::risingSaw, c.rateHz, c.callRate);
        // Example: 44100 / 16 = 2756.25 calls per second at 5.5 Hz gives a period of about 501.1
        // calls. Rendering 4.5 periods holds exactly 4 falls, and the first falls near one period.
        const double period = c.callRate / c.rateHz;
        const int calls = static_cast<int>(period * 4.5);
        const auto out = render(lfo, calls);

        // The saw falls back to -1 once per cycle: the falls are one period apart.
        std::vector<int> falls;
        for (int i = 1; i < calls; ++i)
            if (out[static_cast<size_t>(i)] < out[static_cast<size_t>(i - 1)])
                falls.push_back(i);

        ASSERT_EQ(falls.size(), 4u) << c.rateHz << " Hz at " << c.callRate;
        // Falls can only land on whole calls, so the spacing is checked to within one call.
        EXPECT_NEAR((falls.back() - falls.front()) / 3.0, period, 1.0) << c.rateHz << " Hz at " << c.callRate;
        EXPECT_NEAR(falls.front(), period, 1.0);
    }
}

TEST(Lfo, RateGlidesLinearlyOver2205Calls)
{
    orvane::Lfo lfo;
    lfo.setWaveform(orvane::Lfo::sine);
    lfo.prepare(kCallRate); // 1 Hz, idle ramp
    lfo.setFrequency(3.0);

    auto incrementOfNextCall = [&lfo]
    {
        const double before = lfo.getPhase();
        lfo.getNextSample();
        // fmod with an added 2π unwraps a phase that wrapped during the call, leaving the
        // increment of just that call.
        return std::fmod(lfo.getPhase() - before + kTwoPi, kTwoPi);
    };

    const double hzToIncrement = kTwoPi / kCallRate;
    // The glide runs from 1 Hz to 3 Hz over 2205 calls at 1000 calls per second, and the ramp
    // steps before the phase moves. So the first call already advances by (1 + 2/2205) Hz worth of
    // phase.
    EXPECT_NEAR(incrementOfNextCall(), (1.0 + 2.0 / 2205.0) * hzToIncrement, 1.0e-9);

    for (int i = 2; i < 1100; ++i)
        lfo.getNextSample();
    lfo.setFrequency(3.0); // same value: the glide neither restarts nor stretches
    // Call 1100 of the glide: 1 + 2 × 1100 / 2205 Hz.
    EXPECT_NEAR(incrementOfNextCall(), (1.0 + 2.0 * 1100.0 / 2205.0) * hzToIncrement, 1.0e-6);

    for (int i = 1101; i < 2204; ++i)
        lfo.getNextSample();
    // Call 2204 is still below the target; call 2205 reaches it and later calls stay there.
    EXPECT_LT(incrementOfNextCall(), 3.0 * hzToIncrement);
    EXPECT_NEAR(incrementOfNextCall(), 3.0 * hzToIncrement, 1.0e-12); // the 2205th call lands on the target
    EXPECT_NEAR(incrementOfNextCall(), 3.0 * hzToIncrement, 1.0e-12);
}

TEST(Lfo, ZeroRateStopsThePhaseOnceTheGlideEnds)
{
    auto lfo = makeLfo(orvane::Lfo::sine);
    // The glide to 0 Hz takes 10 calls; after that the increment is zero and the phase stays put.
    lfo.setRateRampTime(0.01); // 10 calls at 1000 Hz
    lfo.setFrequency(0.0);
    render(lfo, 10);
    const double stopped = lfo.getPhase();
    render(lfo, 50);
    EXPECT_EQ(lfo.getPhase(), stopped);
}

TEST(Lfo, PulseWidthSetsTheHalves)
{
    struct Case
    {
        float width;
        int positiveCalls;
    };
    // The width is the share of the 100-call cycle at +1, so 0.25 gives 25 positive calls, while 0
    // and 1 give all -1 and all +1.
    for (const auto& c : {Case{0.0f, 0}, Case{0.25f, 25}, Case{0.5f, 50}, Case{1.0f, 100}})
    {
        auto lfo = makeLfo(orvane::Lfo::pulse);
        lfo.setWidth(c.width);
        const auto out = render(lfo, kCycleCalls);
        int positive = 0;
        for (float x : out)
        {
            EXPECT_TRUE(x == 1.0f || x == -1.0f);
            positive += x > 0.0f ? 1 : 0;
        }
        EXPECT_EQ(positive, c.positiveCalls) << "width " << c.width;
    }
}

TEST(Lfo, SampleAndHoldDrawsAtTheStartOfEachHalf)
{
    for (float width : {0.5f, 0.25f})
    {
        auto lfo = makeLfo(orvane::Lfo::sampleAndHold);
        lfo.setWidth(width);
        const auto out = render(lfo, kCycleCalls * 3);
        // A new value is drawn at call 0 and at the width point of each cycle, for example calls
        // 50, 100, 150, 200 and 250 at width 0.5.
        const int secondHalf = static_cast<int>(width * kCycleCalls);

        std::vector<int> changes;
        for (int i = 1; i < static_cast<int>(out.size()); ++i)
            if (out[static_cast<size_t>(i)] != out[static_cast<size_t>(i - 1)])
                changes.push_back(i);

        // Later cycles may start one call late: the phase sums 2π/100 steps and can fall just short of 2π.
        const std::vector<int> expected = {secondHalf, kCycleCalls, kCycleCalls + secondHalf, 2 * kCycleCalls,
                                           2 * kCycleCalls + secondHalf};
        ASSERT_EQ(changes.size(), expected.size()) << "width " << width;
        EXPECT_EQ(changes[0], expected[0]);
        for (size_t i = 1; i < expected.size(); ++i)
            EXPECT_NEAR(changes[i], expected[i], 1) << "width " << width;

        std::set<float> values(out.begin(), out.end());
        // Three cycles hold six halves, each with its own draw, all within [-1, 1).
        EXPECT_EQ(values.size(), 6u); // the first call draws too
        for (float v : values)
        {
            EXPECT_GE(v, -1.0f);
            EXPECT_LT(v, 1.0f);
        }
    }
}

TEST(Lfo, RandomShapeIsBoundedSmoothAndJumpsPhase)
{
    // At 2 Hz the smoother runs at 1 Hz: pieces are joined without steps.
    auto lfo = makeLfo(orvane::Lfo::randomShape, 2.0, 1000.0);
    const double increment = kTwoPi * 2.0 / 1000.0;

    lfo.getNextSample();
    // The first call renews the shape and jumps the phase to a random place in the first 99 % of the cycle.
    const double jumped = lfo.getPhase() - increment;
    EXPECT_GE(jumped, 0.0);
    EXPECT_LT(jumped, 0.99 * kTwoPi);

    const auto out = render(lfo, 20000);
    double minimum = 1.0, maximum = -1.0, largestStep = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        minimum = std::min(minimum, static_cast<double>(out[i]));
        maximum = std::max(maximum, static_cast<double>(out[i]));
        largestStep = std::max(largestStep, std::abs(static_cast<double>(out[i] - out[i - 1])));
    }
    EXPECT_GE(minimum, -1.0);
    EXPECT_LE(maximum, 1.0);
    EXPECT_GT(maximum - minimum, 0.2);                            // it moves
    // With range 2 the bound is 2 × 2π × 1 / 1000, about 0.0126 per call.
    EXPECT_LT(largestStep, 2.0 * kTwoPi * 1.0 / 1000.0 + 1.0e-6); // a 1 Hz one-pole moves at most 2πfc/fs x range
}

TEST(Lfo, EachOscillatorDrawsItsOwnSeedOnceAndPrepareKeepsTheSequence)
{
    for (const int waveform : {orvane::Lfo::randomShape, orvane::Lfo::sampleAndHold})
    {
        // Built at the same moment, two oscillators still go their own ways.
        auto a = makeLfo(waveform, 5.0, 1000.0);
        auto b = makeLfo(waveform, 5.0, 1000.0);
        // Two oscillators with no seed set must give different sequences.
        EXPECT_NE(render(a, 3000), render(b, 3000)) << waveform;

        // A given seed repeats its sequence.
        auto c = makeLfo(waveform, 5.0, 1000.0);
        auto d = makeLfo(waveform, 5.0, 1000.0);
        c.setRandomSeed(1234);
        d.setRandomSeed(1234);
        const auto first = render(c, 3000);
        EXPECT_EQ(first, render(d, 3000)) << waveform;

        // A new preparation restarts the phase and the smoother but not the random sequence.
        c.prepare(1000.0);
        auto fresh = makeLfo(waveform, 5.0, 1000.0);
        fresh.setRandomSeed(1234);
        EXPECT_EQ(render(fresh, 3000), first) << waveform;
        EXPECT_NE(render(c, 3000), first) << waveform;
    }
}

TEST(Lfo, DepthGlidesOverFiftyMilliseconds)
{
    auto lfo = makeLfo(orvane::Lfo::pulse);
    lfo.setWidth(1.0f); // +1 throughout, so the output is the depth
    EXPECT_EQ(lfo.getNextSample(), 1.0f);

    lfo.setDepth(0.0f);
    // The depth glide takes 50 calls at 1000 calls per second: output i is 1 - (i + 1)/50,
    // reaching 0 at call 49 and staying there.
    const auto out = render(lfo, 60); // 0.05 s at 1000 calls per second: 50 steps
    for (int i = 0; i < 49; ++i)
        EXPECT_NEAR(out[static_cast<size_t>(i)], 1.0 - (i + 1) / 50.0, 1.0e-5) << i;
    for (int i = 49; i < 60; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f) << i;

    // Before prepare a depth change is immediate.
    orvane::Lfo fresh;
    fresh.setWaveform(orvane::Lfo::pulse);
    fresh.setWidth(1.0f);
    fresh.setDepth(0.25f);
    EXPECT_EQ(fresh.getNextSample(), 0.25f);

    // restart ends a depth glide at its target.
    lfo.setDepth(1.0f);
    lfo.getNextSample();
    lfo.restart(0.0);
    EXPECT_EQ(lfo.getNextSample(), 1.0f);
}

// Depth is set over and over from a second thread while this thread renders. With the pulse held
// at +1 the output is the depth, so every value must stay within [0, 1].
TEST(Lfo, DepthSetFromAnotherThreadStaysInRange)
{
    auto lfo = makeLfo(orvane::Lfo::pulse, 10.0, 44100.0);
    lfo.setWidth(1.0f);
    std::atomic<bool> done{false};

    std::thread editor(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
                lfo.setDepth(static_cast<float>(i % 101) / 100.0f);
        });

    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 200000; ++i)
    {
        const float y = lfo.getNextSample();
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    done = true;
    editor.join();

    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
}

TEST(Lfo, PhaseSetters)
{
    orvane::Lfo lfo;
    lfo.setPhase(7.0);
    // setPhase wraps values above 2π down by 2π, and the -1 case shows a negative value comes back
    // as 0.
    EXPECT_DOUBLE_EQ(lfo.getPhase(), 7.0 - kTwoPi);
    lfo.setPhase(-1.0);
    EXPECT_EQ(lfo.getPhase(), 0.0);
    lfo.restart(1.5);
    EXPECT_EQ(lfo.getPhase(), 1.5);

    // Before prepare the phase runs one radian per call.
    orvane::Lfo unprepared;
    unprepared.getNextSample();
    unprepared.getNextSample();
    EXPECT_DOUBLE_EQ(unprepared.getPhase(), 2.0);

    // 0.25 s at 10 Hz is 2.5 cycles: half a cycle plus the offset.
    auto prepared = makeLfo(orvane::Lfo::sine);
    // 0.25 s at 10 Hz is 2.5 cycles; the whole cycles drop out, leaving π, and the 0.5 offset is
    // added.
    prepared.syncPhase(0.25, 0.5);
    EXPECT_NEAR(prepared.getPhase(), kPi + 0.5, 1.0e-9);
    // A negative offset wraps into the cycle: -1 becomes 2π - 1.
    prepared.syncPhase(0.0, -1.0);
    EXPECT_NEAR(prepared.getPhase(), kTwoPi - 1.0, 1.0e-9);
}

TEST(Lfo, ProcessingNeitherAllocatesNorLocks)
{
    // The call rate is 44100/16 and the waveform is changed on the fly through all twelve values,
    // with rate and depth changes that start glides.
    auto lfo = makeLfo(orvane::Lfo::randomShape, 3.0, 44100.0 / 16.0);

    kav41test::ScopedRealtimeCheck check;
    for (int waveform = 0; waveform <= 11; ++waveform)
    {
        lfo.setWaveform(waveform);
        lfo.setFrequency(1.0 + waveform);
        lfo.setDepth(0.1f * static_cast<float>(waveform));
        for (int i = 0; i < 500; ++i)
            lfo.getNextSample();
    }
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
