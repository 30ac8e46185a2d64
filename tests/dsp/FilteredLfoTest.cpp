/*
 * Tests FilteredLfo against the plain Lfo. For every checked waveform, its output equals the plain
 * oscillator's output run through a one-pole smoother. Other tests cover that random shapes stay
 * in [-1, 1], that phase setters clamp while syncPhase wraps, that a new ramp time leaves a
 * running rate glide alone, and that processing neither allocates nor locks. The oscillators run
 * at 1000 calls per second, so frequencies map directly to per-call phase steps.
 */
#include "dsp/FilteredLfo.h"
#include "dsp/Lfo.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr double kCallRate = 1000.0;

// A zero ramp time makes the rate apply without a glide. prepare comes last and fixes the call
// rate.
template <typename Oscillator> void setUp(Oscillator& lfo, int waveform, double rateHz)
{
    lfo.setRateRampTime(0.0);
    lfo.setFrequency(rateHz);
    lfo.setWaveform(waveform);
    lfo.prepare(kCallRate);
}
} // namespace

TEST(FilteredLfo, OutputIsTheSmoothedPlainOscillator)
{
    // At 1000 calls per second the output one-pole runs at 100 Hz.
    const double b1 = std::exp(-kTwoPi * 100.0 / kCallRate);

    for (int waveform : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11})
    {
        orvane::FilteredLfo filtered;
        orvane::Lfo plain;
        setUp(filtered, waveform, 7.0);
        setUp(plain, waveform, 7.0);
        filtered.setDepth(0.5f);
        plain.setDepth(0.5f);

        double state = 0.0;
        for (int i = 0; i < 600; ++i)
        {
            // The reference smoother runs in double. The 1e-5 tolerance allows for the filtered
            // oscillator's float output.
            state = static_cast<double>(plain.getNextSample()) * (1.0 - b1) + state * b1;
            ASSERT_NEAR(filtered.getNextSample(), state, 1.0e-5) << "waveform " << waveform << " call " << i;
        }
    }
}

TEST(FilteredLfo, SampleAndHoldAndNoisySineStayInRange)
{
    orvane::FilteredLfo hold;
    setUp(hold, orvane::Lfo::sampleAndHold, 10.0);
    orvane::FilteredLfo noisy;
    setUp(noisy, orvane::Lfo::randomShape, 2.0);

    // The bounds start at opposite extremes, so the first sample sets both.
    double holdLowest = 1.0, holdHighest = -1.0, noisyLowest = 1.0, noisyHighest = -1.0;
    for (int i = 0; i < 5000; ++i)
    {
        const double h = hold.getNextSample();
        const double n = noisy.getNextSample();
        holdLowest = std::min(holdLowest, h);
        holdHighest = std::max(holdHighest, h);
        noisyLowest = std::min(noisyLowest, n);
        noisyHighest = std::max(noisyHighest, n);
    }
    EXPECT_GE(holdLowest, -1.0);
    EXPECT_LE(holdHighest, 1.0);
    // A span above 0.5 shows that sample-and-hold really moves between values.
    EXPECT_GT(holdHighest - holdLowest, 0.5);
    // The noisy sine swings like a (smoothed) sine.
    EXPECT_GE(noisyLowest, -1.0);
    EXPECT_LE(noisyHighest, 1.0);
    EXPECT_GT(noisyHighest, 0.3);
    EXPECT_LT(noisyLowest, -0.3);
}

TEST(FilteredLfo, PhasesAreClampedNotWrapped)
{
    orvane::FilteredLfo lfo;
    setUp(lfo, 0, 10.0);
    // setPhase and restart clamp to [0, 2π]: 7 becomes 2π and -1 becomes 0.
    lfo.setPhase(7.0);
    EXPECT_EQ(lfo.getPhase(), kTwoPi);
    lfo.setPhase(-1.0);
    EXPECT_EQ(lfo.getPhase(), 0.0);
    lfo.restart(9.0);
    EXPECT_EQ(lfo.getPhase(), kTwoPi);

    // 0.0125 s at 10 Hz is an eighth of a cycle; no rounding to whole calls.
    lfo.syncPhase(0.0125, 0.0);
    EXPECT_NEAR(lfo.getPhase(), kTwoPi / 8.0, 1.0e-9);
    lfo.syncPhase(0.0, -1.0);
    EXPECT_NEAR(lfo.getPhase(), kTwoPi - 1.0, 1.0e-9);
}

TEST(FilteredLfo, NewRampTimeLeavesARunningGlideAlone)
{
    orvane::FilteredLfo lfo;
    lfo.setWaveform(orvane::Lfo::risingSaw);
    lfo.prepare(kCallRate); // 1 Hz, glide of 2205 calls

    // Measures the phase advance of one call. Adding 2π before fmod keeps the result positive when
    // the saw's phase wraps.
    auto incrementOfNextCall = [&lfo]
    {
        const double before = lfo.getPhase();
        lfo.getNextSample();
        return std::fmod(lfo.getPhase() - before + kTwoPi, kTwoPi);
    };
    // The phase step per call at 1 Hz.
    const double hz = kTwoPi / kCallRate;

    lfo.setFrequency(3.0);
    for (int i = 0; i < 100; ++i)
        lfo.getNextSample();
    lfo.setRateRampTime(0.001); // 44 calls at the ramp's 44100 Hz
    // The glide runs linearly from 1 Hz to 3 Hz over 2205 calls. On call 101, the step is (1 + 2 ·
    // 101/2205) Hz, about 1.0916 Hz, so the new ramp time has not changed the running glide.
    EXPECT_NEAR(incrementOfNextCall(), (1.0 + 2.0 * 101.0 / 2205.0) * hz, 1.0e-6);
    // Running on to call 2205 finishes the glide, and the step is then exactly 3 Hz.
    for (int i = 102; i < 2205; ++i)
        lfo.getNextSample();
    EXPECT_NEAR(incrementOfNextCall(), 3.0 * hz, 1.0e-9);

    // This glide uses the new ramp: 0.001 s at 44100 Hz is 44.1, so 44 calls. The first 43 steps
    // stay above 1 Hz and the 44th lands on it.
    lfo.setFrequency(1.0); // the next glide takes 44 calls
    for (int i = 0; i < 43; ++i)
        EXPECT_GT(incrementOfNextCall(), 1.0 * hz + 1.0e-9) << i;
    EXPECT_NEAR(incrementOfNextCall(), 1.0 * hz, 1.0e-9);
}

TEST(FilteredLfo, ProcessingNeitherAllocatesNorLocks)
{
    orvane::FilteredLfo lfo;
    setUp(lfo, 0, 4.0);

    // The check counts allocations and locks while it is alive. The loop covers waveforms 0 to 11
    // along with depth changes.
    kav41test::ScopedRealtimeCheck check;
    for (int waveform = 0; waveform <= 11; ++waveform)
    {
        lfo.setWaveform(waveform);
        lfo.setDepth(0.05f * static_cast<float>(waveform));
        for (int i = 0; i < 300; ++i)
            lfo.getNextSample();
    }
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
