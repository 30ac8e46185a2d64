/*
 * Tests the TPT state-variable filter template: each output type's gain at chosen probe
 * frequencies, that a run split into two blocks agrees bit for bit with per-sample processing, how
 * reset, snapToZero and prepare set the integrator states, and that a cutoff taken from another
 * filter renders the same as one set directly. The explicit instantiations make every member of
 * the template compile for both float and double, including members the tests never call.
 */
#include "dsp/StateVariableTPTFilter6.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

template class orvane::StateVariableTPTFilter6<float>;
template class orvane::StateVariableTPTFilter6<double>;

namespace
{
using Filter = orvane::StateVariableTPTFilter6<float>;

constexpr double kSampleRate = 48000.0;
constexpr float kCutoff = 1000.0f;

// Parameters are set before prepare, and each probe runs one second of sine at 48 kHz.
double measureGain(int type, float q, double probeHz)
{
    Filter filter;
    filter.setType(type);
    filter.setCutoffFrequency(kCutoff);
    filter.setResonance(q);
    filter.prepare(kSampleRate, 512, 1);

    auto signal = kav41test::makeSine(probeHz, kSampleRate, 48000);
    juce::AudioBuffer<float> buffer(1, (int)signal.size());
    buffer.copyFrom(0, 0, signal.data(), (int)signal.size());
    filter.process(juce::dsp::AudioBlock<float>(buffer));
    // Skips the first 9600 samples, 0.2 s, so the transient has settled, then measures the
    // remaining 38400.
    return kav41test::toneAmplitude(buffer.getReadPointer(0) + 9600, 38400, probeHz, kSampleRate);
}
} // namespace

TEST(StateVariableTPTFilter6, OutputsHaveTheirResponses)
{
    struct Case
    {
        const char* name;
        int type;
        float q;
        double probeHz, expected;
    };
    // A plain band-pass peaks at Q at the cutoff, for Q below 1 as well; the normalised band-pass
    // peaks at 1 for any Q.
    const std::vector<Case> cases{
        {"Butterworth lowpass at cutoff", Filter::lowPass, 0.70710677f, 1000.0, std::sqrt(0.5)},
        {"highpass at cutoff", Filter::highPass, 0.70710677f, 1000.0, std::sqrt(0.5)},
        {"bandpass peaks at Q", Filter::bandPass, 3.0f, 1000.0, 3.0},
        {"bandpass peaks at Q below 1", Filter::bandPass, 0.5f, 1000.0, 0.5},
        {"normalised bandpass, Q 0.5", Filter::normalisedBandPass, 0.5f, 1000.0, 1.0},
        {"normalised bandpass, Q 8", Filter::normalisedBandPass, 8.0f, 1000.0, 1.0},
        {"allpass low", Filter::allPass, 2.0f, 100.0, 1.0},
        {"allpass at cutoff", Filter::allPass, 2.0f, 1000.0, 1.0},
        {"allpass high", Filter::allPass, 2.0f, 15000.0, 1.0},
        {"notch at cutoff", Filter::notch, 1.0f, 1000.0, 0.0},
        {"notch low", Filter::notch, 1.0f, 20.0, 1.0},
        {"notch high", Filter::notch, 1.0f, 23000.0, 1.0},
    };

    for (const auto& tc : cases)
        EXPECT_NEAR(measureGain(tc.type, tc.q, tc.probeHz), tc.expected, 3.0e-3 * (1.0 + tc.expected)) << tc.name;
}

TEST(StateVariableTPTFilter6, BlockAndSampleProcessingAgreeForEveryType)
{
    juce::Random random(11);
    // Loops the type values 0 to 5.
    for (int type = 0; type <= 5; ++type)
    {
        Filter block, sample;
        for (auto* f : {&block, &sample})
        {
            f->setType(type);
            f->setCutoffFrequency(3000.0f);
            f->setResonance(1.7f);
            f->prepare(kSampleRate, 512, 2);
        }

        juce::AudioBuffer<float> buffer(2, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
        // Kept because processing overwrites the buffer in place.
        const juce::AudioBuffer<float> input(buffer);

        {
            kav41test::ScopedRealtimeCheck check;
            juce::dsp::AudioBlock<float> whole(buffer);
            block.process(whole.getSubBlock(0, 100)); // the second block starts from the states the first left
            block.process(whole.getSubBlock(100, 156));
            EXPECT_EQ(check.allocations(), 0);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(buffer.getSample(c, i), sample.processSample(c, input.getSample(c, i)))
                    << "type " << type << " channel " << c << " sample " << i;
    }
}

TEST(StateVariableTPTFilter6, ResetSnapAndPrepareSetTheStates)
{
    Filter filter;
    filter.setCutoffFrequency(kCutoff);
    filter.prepare(kSampleRate, 512, 2);

    // From s1 = s2 = 1 and a zero input: hp = h (-(g + R) - 1), bp = g hp + 1, lp = g bp + 1.
    filter.reset(1.0f);
    // g is rounded through float before use, so the expectation can match the output to 1e-6.
    const double g = (float)std::tan((double)(juce::MathConstants<float>::pi * kCutoff) / kSampleRate);
    // No resonance was set, so the expected value assumes a default resonance of 1/sqrt(2).
    const double r = 1.0 / 0.70710677;
    const double hp = -(g + r + 1.0) / (1.0 + g * (g + r));
    const double lp = g * (g * hp + 1.0) + 1.0;
    EXPECT_NEAR(filter.processSample(1, 0.0f), lp, 1.0e-6);

    filter.reset(1.0e-9f);
    // A 1e-9 state is flushed to exactly zero, so a zero input must then give exactly 0.
    filter.snapToZero();
    EXPECT_EQ(filter.processSample(0, 0.0f), 0.0f);

    filter.reset(0.3f);
    // The reset states of 0.3 would otherwise make this output non-zero.
    filter.prepare(kSampleRate, 512, 2);
    EXPECT_EQ(filter.processSample(0, 0.0f), 0.0f) << "prepare zeroes the states";
}

// A cascade stage that takes its cutoff from another filter renders exactly as one given the cutoff itself, while
// the cutoff moves every sample.
TEST(StateVariableTPTFilter6, CutoffTakenFromAnotherFilterRendersIdentically)
{
    Filter leader, own, follower;
    for (auto* filter : {&leader, &own, &follower})
    {
        filter->setType(Filter::lowPass);
        filter->prepare(kSampleRate, 512, 1);
    }
    own.setResonance(1.3f);
    follower.setResonance(1.3f);

    const auto input = kav41test::makeSine(440.0, kSampleRate, 4800);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        // The cutoff sweeps between 500 and 3500 Hz and changes on every sample.
        const auto cutoff = (float)(2000.0 + 1500.0 * std::sin(0.01 * (double)i));
        leader.setCutoffFrequency(cutoff);
        own.setCutoffFrequency(cutoff);
        // The leader is never processed; it only supplies its cutoff to the follower.
        follower.setCutoffFrequencyFrom(leader);
        ASSERT_EQ(follower.getCutoffFrequency(), cutoff);
        ASSERT_EQ(follower.processSample(0, input[i]), own.processSample(0, input[i])) << "sample " << i;
    }
}
