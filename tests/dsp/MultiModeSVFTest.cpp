/*
 * Exercises a multi-mode state-variable filter. It measures each mode's gain at 0 Hz, at Nyquist
 * or on a sine, and compares the output with the six-output filter and with a biquad run in
 * transposed direct form II. It also checks that split blocks equal per-sample calls without
 * allocating, that new weights glide over 50 ms unless reset, and that saturation bounds the
 * states. makeFilter sets parameters before prepare, and measureGain sends a fresh 0.5 s signal
 * through a filter and reads its settled level.
 */
#include "dsp/MultiModeSVF.h"
#include "dsp/IIRCoefficients.h"
#include "dsp/StateVariableTPTFilter6.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

template class orvane::MultiModeSVF<float>;
template class orvane::MultiModeSVF<double>;

namespace
{
using Filter = orvane::MultiModeSVF<float>;

constexpr double kSampleRate = 48000.0;
constexpr double kNyquist = kSampleRate / 2.0;
constexpr float kCutoff = 1000.0f;

Filter makeFilter(int mode, float q, float gain, int channels = 1)
{
    Filter filter;
    // Mode, Q and gain go in before prepare, with the cutoff fixed at 1 kHz and saturation off.
    filter.setParameters(mode, Filter::noSaturation, kCutoff, q, gain);
    filter.prepare(kSampleRate, 512, channels);
    return filter;
}

// Gain at 0 Hz (a constant), at Nyquist (alternating signs) or at a sine's frequency, once the filter has settled.
double measureGain(Filter& filter, double probeHz)
{
    // 24000 samples is 0.5 s at 48 kHz. The settled response to a constant or to alternating signs
    // has a constant size, so the last sample's magnitude is the gain. A sine is measured only
    // after its first 4800 samples (0.1 s). probeHz is compared exactly, so callers must pass 0.0
    // or kNyquist as they are.
    constexpr int numSamples = 24000;
    std::vector<float> signal;
    if (probeHz == 0.0)
        signal.assign(numSamples, 1.0f);
    else if (probeHz == kNyquist)
        for (int i = 0; i < numSamples; ++i)
            signal.push_back(i % 2 == 0 ? 1.0f : -1.0f);
    else
        signal = kav41test::makeSine(probeHz, kSampleRate, numSamples);

    juce::AudioBuffer<float> buffer(1, numSamples);
    buffer.copyFrom(0, 0, signal.data(), numSamples);
    filter.process(juce::dsp::AudioBlock<float>(buffer));

    if (probeHz == 0.0 || probeHz == kNyquist)
        return std::abs(buffer.getSample(0, numSamples - 1));
    return kav41test::toneAmplitude(buffer.getReadPointer(0) + 4800, numSamples - 4800, probeHz, kSampleRate);
}

std::vector<float> noise(int numSamples, int seed, float amplitude = 1.0f)
{
    // Seeding makes the noise repeat from run to run. nextFloat lies in [0, 1), so the values lie
    // in [-amplitude, amplitude).
    juce::Random random(seed);
    std::vector<float> out((size_t)numSamples);
    for (auto& x : out)
        x = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return out;
}
} // namespace

TEST(MultiModeSVF, ModesHaveTheirGains)
{
    struct Case
    {
        const char* name;
        int mode;
        float q, gain;
        double probeHz, expected;
    };
    // sqrt(0.5) is the half-power gain that a Q of 0.70710677 gives lowpass and highpass at the
    // cutoff.
    const double r2 = std::sqrt(0.5);
    // Bandpass peaks at 1 whatever the Q. Shelves take gain 4 on one side and 1 on the other, and
    // tilt takes 1/4 and 4. Notch nulls the cutoff, and allpass keeps 1 everywhere.
    const std::vector<Case> cases{
        {"lowpass at cutoff", Filter::lowPass, 0.70710677f, 1.0f, 1000.0, r2},
        {"highpass at cutoff", Filter::highPass, 0.70710677f, 1.0f, 1000.0, r2},
        {"highpass at 0 Hz", Filter::highPass, 0.70710677f, 1.0f, 0.0, 0.0},
        {"bandpass at cutoff, Q 0.5", Filter::bandPass, 0.5f, 1.0f, 1000.0, 1.0},
        {"bandpass at cutoff, Q 6", Filter::bandPass, 6.0f, 1.0f, 1000.0, 1.0},
        {"bell at cutoff", Filter::bell, 1.0f, 4.0f, 1000.0, 4.0},
        {"bell at 0 Hz", Filter::bell, 1.0f, 4.0f, 0.0, 1.0},
        {"low shelf at 0 Hz", Filter::lowShelf, 0.70710677f, 4.0f, 0.0, 4.0},
        {"low shelf at Nyquist", Filter::lowShelf, 0.70710677f, 4.0f, kNyquist, 1.0},
        {"high shelf at 0 Hz", Filter::highShelf, 0.70710677f, 4.0f, 0.0, 1.0},
        {"high shelf at Nyquist", Filter::highShelf, 0.70710677f, 4.0f, kNyquist, 4.0},
        {"notch at cutoff", Filter::notch, 1.0f, 1.0f, 1000.0, 0.0},
        {"notch at Nyquist", Filter::notch, 1.0f, 1.0f, kNyquist, 1.0},
        {"allpass at 100 Hz", Filter::allPass, 2.0f, 1.0f, 100.0, 1.0},
        {"allpass at cutoff", Filter::allPass, 2.0f, 1.0f, 1000.0, 1.0},
        {"allpass at 9 kHz", Filter::allPass, 2.0f, 1.0f, 9000.0, 1.0},
        {"tilt at 0 Hz", Filter::tilt, 0.70710677f, 4.0f, 0.0, 0.25},
        {"tilt at Nyquist", Filter::tilt, 0.70710677f, 4.0f, kNyquist, 4.0},
    };

    for (const auto& tc : cases)
    {
        auto filter = makeFilter(tc.mode, tc.q, tc.gain);
        // The tolerance grows with the expected gain: 0.003 for a gain of 0 and 0.015 for a gain
        // of 4.
        EXPECT_NEAR(measureGain(filter, tc.probeHz), tc.expected, 3.0e-3 * (1.0 + tc.expected)) << tc.name;
    }
}

TEST(MultiModeSVF, MatchesTheSixOutputFilter)
{
    using Six = orvane::StateVariableTPTFilter6<float>;
    struct Case
    {
        int mode, type;
    };
    // The five shared modes must match within 1e-5 on both channels, with normalisedBandPass as
    // the bandpass counterpart.
    const std::vector<Case> cases{{Filter::lowPass, Six::lowPass},
                                  {Filter::bandPass, Six::normalisedBandPass},
                                  {Filter::highPass, Six::highPass},
                                  {Filter::notch, Six::notch},
                                  {Filter::allPass, Six::allPass}};
    const auto input = noise(1000, 5);

    for (const auto& tc : cases)
    {
        auto multi = makeFilter(tc.mode, 1.3f, 1.0f, 2);
        Six six;
        six.setType(tc.type);
        six.setCutoffFrequency(kCutoff);
        six.setResonance(1.3f);
        six.prepare(kSampleRate, 512, 2);

        juce::AudioBuffer<float> multiBuffer(2, 1000), sixBuffer(2, 1000);
        for (int c = 0; c < 2; ++c)
        {
            multiBuffer.copyFrom(c, 0, input.data(), 1000);
            sixBuffer.copyFrom(c, 0, input.data(), 1000);
        }

        // Both switch the cutoff half way: the new g is heard from the next sample.
        for (int start : {0, 500})
        {
            multi.process(juce::dsp::AudioBlock<float>(multiBuffer).getSubBlock((size_t)start, 500));
            six.process(juce::dsp::AudioBlock<float>(sixBuffer).getSubBlock((size_t)start, 500));
            // The second half runs at 4 kHz; the setting made after the last half is never heard.
            multi.setCutoffFrequency(4000.0f);
            six.setCutoffFrequency(4000.0f);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                ASSERT_NEAR(multiBuffer.getSample(c, i), sixBuffer.getSample(c, i), 1.0e-5f)
                    << "mode " << tc.mode << " channel " << c << " sample " << i;
    }
}

TEST(MultiModeSVF, BlockAndSampleProcessingAgree)
{
    for (int saturation : {0, 1, 2})
    {
        for (bool smoothing : {false, true})
        {
            auto block = makeFilter(Filter::highShelf, 0.9f, 2.0f, 2);
            auto sample = makeFilter(Filter::highShelf, 0.9f, 2.0f, 2);
            // setGain after prepare moves the gain from 2 to 0.5, so the weights glide. Noise up
            // to 3 in size drives the saturation.
            for (auto* f : {&block, &sample})
            {
                f->setSaturation(saturation);
                if (smoothing)
                    f->setGain(0.5f);
            }

            juce::AudioBuffer<float> buffer(2, 600);
            for (int c = 0; c < 2; ++c)
            {
                const auto input = noise(600, 20 + c, 3.0f);
                buffer.copyFrom(c, 0, input.data(), 600);
            }
            // The input is copied before buffer is overwritten in place by block processing.
            const juce::AudioBuffer<float> input(buffer);

            {
                kav41test::ScopedRealtimeCheck check;
                juce::dsp::AudioBlock<float> whole(buffer);
                // Splitting the block as 256 + 344 must still match per-sample calls bit for bit.
                block.process(whole.getSubBlock(0, 256));
                block.process(whole.getSubBlock(256, 344));
                EXPECT_EQ(check.allocations(), 0);
                EXPECT_EQ(check.locks(), 0);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 600; ++i)
                    ASSERT_EQ(buffer.getSample(c, i), sample.processSample(c, input.getSample(c, i)))
                        << "saturation " << saturation << " smoothing " << smoothing << " channel " << c << " sample "
                        << i;
        }
    }
}

TEST(MultiModeSVF, WeightsGlideLinearlyOverFiftyMilliseconds)
{
    // A biquad of b0 alone maps to g = 1, k = 2 and weights (b0, 2 b0, b0): the output is b0 times the input, so a
    // constant input shows the weights' glide directly.
    Filter filter;
    filter.setBiquad(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    filter.prepare(44100.0, 512, 1);
    EXPECT_NEAR(filter.processSample(0, 1.0f), 1.0f, 1.0e-6f);

    filter.setBiquad(3.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // 0.05 s at 44.1 kHz is 2205 samples. Step i reads 1 + 2 i / 2205 as b0 moves from 1 to 3.
    constexpr int glideSamples = 2205;
    for (int i = 1; i <= glideSamples; ++i)
        ASSERT_NEAR(filter.processSample(0, 1.0f), 1.0f + 2.0f * (float)i / (float)glideSamples, 2.0e-4f)
            << "step " << i;
    EXPECT_NEAR(filter.processSample(0, 1.0f), 3.0f, 1.0e-5f);

    // reset puts new weights in force at once.
    filter.setBiquad(0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    filter.reset();
    EXPECT_NEAR(filter.processSample(0, 1.0f), 0.5f, 1.0e-6f);
}

TEST(MultiModeSVF, ResetAfterSetModeEqualsAFreshFilter)
{
    auto switched = makeFilter(Filter::lowPass, 0.8f, 1.0f);
    const auto input = noise(300, 9);
    for (float x : input)
        switched.processSample(0, x);

    switched.setMode(Filter::bell);
    switched.setGain(2.0f);
    switched.reset();
    auto fresh = makeFilter(Filter::bell, 0.8f, 2.0f);
    // Bit-equal output to a new bell filter means reset cleared both the lowpass states and any
    // weight glide.
    for (float x : input)
        ASSERT_EQ(switched.processSample(0, x), fresh.processSample(0, x));
}

TEST(MultiModeSVF, RunsABiquadInItsStructure)
{
    const auto lowPass = orvane::IIRCoefficients<float>::makeLowPass(44100.0, 1000.0f, 0.70710677f);
    const float* b = lowPass.getNumerator();
    const float* a = lowPass.getDenominator();

    Filter filter;
    // setBiquad takes b0, b1, b2, a1 and a2 without the denominator's leading 1, which matches how
    // the loop below uses a[0] and a[1].
    filter.setBiquad(b[0], b[1], b[2], a[0], a[1]);
    filter.prepare(44100.0, 512, 1);

    // Against the biquad itself in transposed direct form II.
    float s0 = 0.0f, s1 = 0.0f;
    double worst = 0.0;
    for (float x : noise(2000, 4))
    {
        // Transposed direct form II computes y = b0 x + s0, then updates both states from x and
        // the new y.
        const float y = b[0] * x + s0;
        s0 = b[1] * x - a[0] * y + s1;
        s1 = b[2] * x - a[1] * y;
        worst = std::max(worst, (double)std::abs(filter.processSample(0, x) - y));
    }
    EXPECT_LT(worst, 1.0e-5);

    // Equal to lowpass mode with the same cutoff and Q.
    auto mode = makeFilter(Filter::lowPass, 0.70710677f, 1.0f);
    // Clears the states left by the noise run so both filters start from zero.
    filter.reset();
    // makeFilter prepared at 48 kHz; preparing again at 44.1 kHz makes the mode filter's cutoff
    // match the biquad's.
    mode.prepare(44100.0, 512, 1);
    for (float x : noise(500, 6))
        ASSERT_NEAR(filter.processSample(0, x), mode.processSample(0, x), 1.0e-5f);

    // P = 1 + a1 + a2 > 0 and M = 1 - a1 + a2 < 0 have no SVF equivalent: the output stays at the frozen state.
    filter.setBiquad(1.0f, 0.3f, 0.2f, 0.5f, -0.9f);
    filter.reset();
    for (float x : noise(100, 8))
        ASSERT_EQ(filter.processSample(0, x), 0.0f);
}

TEST(MultiModeSVF, SaturationBoundsTheStates)
{
    // After a loud burst, a zero input reads the states back: bounded by 1 when saturated.
    for (int saturation : {0, 1, 2})
    {
        auto filter = makeFilter(Filter::lowPass, 0.70710677f, 1.0f);
        filter.setSaturation(saturation);
        // A burst of amplitude 1000 offset by 500 drives the states far out. The following zero
        // input then reads more than 100 unsaturated, and under 1.2 with either saturation
        // setting.
        for (float x : noise(1000, 3, 1000.0f))
            filter.processSample(0, x + 500.0f);

        const float lp = std::abs(filter.processSample(0, 0.0f));
        if (saturation == 0)
            EXPECT_GT(lp, 100.0f);
        else
            EXPECT_LT(lp, 1.2f) << "saturation " << saturation;
    }

    // Small signals pass all three alike.
    const auto quiet = noise(500, 12, 1.0e-3f);
    auto plain = makeFilter(Filter::bandPass, 2.0f, 1.0f);
    for (int saturation : {1, 2})
    {
        auto saturated = makeFilter(Filter::bandPass, 2.0f, 1.0f);
        plain.reset();
        saturated.setSaturation(saturation);
        for (float x : quiet)
            ASSERT_NEAR(saturated.processSample(0, x), plain.processSample(0, x), 1.0e-8f)
                << "saturation " << saturation;
    }
}
