/*
 * Exercises a one-pole filter with lowpass, highpass and allpass outputs whose integrator gain
 * follows g = tan(pi fc / fs). Sine responses must match the bilinear image of a one-pole, and the
 * allpass must lag 90 degrees at the cutoff. Constant inputs must settle, split blocks must equal
 * per-sample calls, and snapToZero and prepare must clear the states.
 */
#include "dsp/OnePoleTPTFilter.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

template class orvane::OnePoleTPTFilter<float>;
template class orvane::OnePoleTPTFilter<double>;

namespace
{
using Filter = orvane::OnePoleTPTFilter<float>;

constexpr double kSampleRate = 44100.0;
constexpr double kPi = juce::MathConstants<double>::pi;

Filter makeFilter(int type, float cutoff, int channels = 1)
{
    Filter filter;
    filter.setType(type);
    filter.setCutoffFrequency(cutoff);
    filter.prepare(kSampleRate, 512, channels);
    return filter;
}
} // namespace

TEST(OnePoleTPTFilter, IntegratorGainFollowsTheTangentLaw)
{
    // From a state of 0.5 and a zero input the lowpass gives 0.5 (1 - G), G = g / (1 + g), g = tan(pi fc / fs).
    auto filter = makeFilter(Filter::lowPass, 1000.0f);
    // reset(0.5) sets the state to 0.5. With zero input the lowpass gives 0.5 (1 - 0.066606),
    // about 0.466697.
    filter.reset(0.5f);
    const double g = std::tan(kPi * 1000.0 / kSampleRate);
    EXPECT_NEAR(g, 0.071359, 1.0e-6);
    EXPECT_NEAR(g / (1.0 + g), 0.066606, 1.0e-6);
    EXPECT_NEAR(filter.processSample(0, 0.0f), 0.5 * (1.0 - g / (1.0 + g)), 1.0e-7);
}

TEST(OnePoleTPTFilter, ResponsesMeasuredOnSines)
{
    constexpr float cutoff = 1000.0f;
    const double warpedCutoff = std::tan(kPi * cutoff / kSampleRate);

    for (int type : {Filter::lowPass, Filter::highPass, Filter::allPass})
    {
        for (double probeHz : {100.0, 1000.0, 6000.0})
        {
            auto filter = makeFilter(type, cutoff);
            // 0.5 s sines at 100 Hz, 1 kHz and 6 kHz. The first 4410 samples (0.1 s) are skipped
            // and 17640 are measured, ending on the last sample. At 1 kHz the ratio is 1, so
            // lowpass and highpass both expect sqrt(0.5).
            auto signal = kav41test::makeSine(probeHz, kSampleRate, 22050);
            juce::AudioBuffer<float> buffer(1, (int)signal.size());
            buffer.copyFrom(0, 0, signal.data(), (int)signal.size());
            filter.process(juce::dsp::AudioBlock<float>(buffer));

            // The bilinear image of 1 / (1 + s): |H| depends on tan(pi f / fs) / tan(pi fc / fs).
            const double ratio = std::tan(kPi * probeHz / kSampleRate) / warpedCutoff;
            const double lowPassGain = 1.0 / std::sqrt(1.0 + ratio * ratio);
            const double expected = type == Filter::lowPass    ? lowPassGain
                                    : type == Filter::highPass ? ratio * lowPassGain
                                                               : 1.0;

            const double measured =
                kav41test::toneAmplitude(buffer.getReadPointer(0) + 4410, 17640, probeHz, kSampleRate);
            EXPECT_NEAR(measured, expected, 2.0e-3) << "type " << type << " at " << probeHz << " Hz";
        }
    }
}

TEST(OnePoleTPTFilter, AllPassLagsAQuarterCycleAtTheCutoff)
{
    // 1102.5 Hz = fs / 40: a 90-degree lag turns sin into -cos.
    constexpr double cutoff = kSampleRate / 40.0;
    auto filter = makeFilter(Filter::allPass, (float)cutoff);
    const auto signal = kav41test::makeSine(cutoff, kSampleRate, 4000);

    double worst = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        const float y = filter.processSample(0, signal[(size_t)i]);
        if (i >= 2000)
            worst = std::max(worst, std::abs(y + std::cos(2.0 * kPi * cutoff * i / kSampleRate)));
    }
    EXPECT_LT(worst, 1.0e-3);
}

TEST(OnePoleTPTFilter, ConstantInputsSettle)
{
    struct Case
    {
        int type;
        float expected;
    };
    // After 4410 samples (0.1 s) of 0.7 with a 200 Hz cutoff, lowpass and allpass pass the
    // constant and highpass removes it.
    for (const auto& tc : std::vector<Case>{{Filter::lowPass, 0.7f}, {Filter::highPass, 0.0f}, {Filter::allPass, 0.7f}})
    {
        auto filter = makeFilter(tc.type, 200.0f);
        float y = 0.0f;
        for (int i = 0; i < 4410; ++i)
            y = filter.processSample(0, 0.7f);
        EXPECT_NEAR(y, tc.expected, 1.0e-5f) << "type " << tc.type;
    }
}

TEST(OnePoleTPTFilter, BlockAndSampleProcessingAgree)
{
    juce::Random random(7);
    for (int type : {Filter::lowPass, Filter::highPass, Filter::allPass})
    {
        auto block = makeFilter(type, 2500.0f, 2);
        auto sample = makeFilter(type, 2500.0f, 2);

        juce::AudioBuffer<float> buffer(2, 300);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 300; ++i)
                buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> input(buffer);

        {
            kav41test::ScopedRealtimeCheck check;
            // Sub-blocks of 100 and 200 samples must equal per-sample calls bit for bit, with no
            // allocation or lock.
            block.process(juce::dsp::AudioBlock<float>(buffer).getSubBlock(0, 100));
            block.process(juce::dsp::AudioBlock<float>(buffer).getSubBlock(100, 200));
            EXPECT_EQ(check.allocations(), 0);
            EXPECT_EQ(check.locks(), 0);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(buffer.getSample(c, i), sample.processSample(c, input.getSample(c, i)))
                    << "type " << type << " channel " << c << " sample " << i;
    }
}

TEST(OnePoleTPTFilter, SnapToZeroAndPrepareClearStates)
{
    auto filter = makeFilter(Filter::lowPass, 1000.0f, 2);
    filter.reset(1.0e-9f);
    // snapToZero flushes a state of 1e-9 but keeps 2e-8, so its threshold lies between the two.
    // Channel 1 shows that reset sets every channel.
    filter.snapToZero();
    EXPECT_EQ(filter.processSample(0, 0.0f), 0.0f);

    filter.reset(2.0e-8f);
    filter.snapToZero();
    EXPECT_GT(filter.processSample(1, 0.0f), 0.0f);

    filter.reset(0.5f);
    // Preparing for three channels leaves every state at zero, even after reset(0.5).
    filter.prepare(kSampleRate, 512, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(filter.processSample(c, 0.0f), 0.0f) << "channel " << c;
}
