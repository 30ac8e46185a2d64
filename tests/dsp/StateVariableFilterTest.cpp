/*
 * Tests StateVariableFilter by driving sines and impulses through it and comparing the output with
 * the bilinear-transformed analog responses that expectedMagnitude computes. makeFilter builds
 * each filter with the immediate setters followed by reset(true), so a test starts at its target
 * cutoff and resonance with no glide under way. Other tests pin the resonance and cutoff limits,
 * the glide's length and smoothness, that only channel 0 advances the glide, stereo independence,
 * that immediate setters with a false flag leave the response alone until updateCoefficients, the
 * dB magnitude estimate, and that setting and processing neither allocate nor lock.
 */
#include "dsp/StateVariableFilter.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using Filter = orvane::StateVariableFilter;

constexpr double kSampleRate = 48000.0;
constexpr float kCutoffHz = 1000.0f;

// The sample rate is set first so the cutoff is limited against it. The false flags defer the
// coefficient update, yet the returned filter already responds at the requested cutoff and
// resonance, as the transfer-function test checks.
Filter makeFilter(int type, float cutoffHz, float resonance, float gain = 0.0f, double sampleRate = kSampleRate)
{
    Filter filter;
    filter.setSampleRate(sampleRate);
    filter.setType(type);
    filter.setCutoffImmediately(cutoffHz, false);
    filter.setResonanceImmediately(resonance, false);
    filter.setGain(gain);
    filter.reset(true);
    return filter;
}

// Magnitude of the bilinear-transformed analog prototype that the trapezoidal filter realises exactly.
double expectedMagnitude(int type, double frequencyHz, double cutoffHz, double q, double gain, double sampleRate)
{
    const double pi = juce::MathConstants<double>::pi;
    // Prewarped normalised frequency: omega is 1 at the cutoff, so for f = fc = 1000 Hz at 48 kHz,
    // s = j and the denominator below reduces to j k.
    const double omega = std::tan(pi * frequencyHz / sampleRate) / std::tan(pi * cutoffHz / sampleRate);
    const std::complex<double> s(0.0, omega);
    // k is the damping term of the shared denominator s^2 + k s + 1; q = 5 gives k = 0.2.
    const double k = 1.0 / q;
    const auto d = s * s + k * s + 1.0;
    const auto lp = 1.0 / d, bp = s / d, hp = s * s / d;

    switch (type)
    {
        case Filter::lowPass:
            return std::abs(lp);
        case Filter::bandPass:
            return std::abs(bp);
        case Filter::highPass:
            return std::abs(hp);
        case Filter::bandPassUnitPeak:
            // At omega = 1, bp = j / (j k) = 1 / k, so k bp peaks at exactly 1 whatever q is.
            return std::abs(k * bp);
        case Filter::bell:
            // At the cutoff k bp is 1, so the bell reads 1 + gain there: gain 3 gives 4, and gain
            // -0.5 gives 0.5.
            return std::abs(1.0 + gain * k * bp);
        case Filter::notch:
            // At the cutoff k bp is 1, so the notch is exactly zero there.
            return std::abs(1.0 - k * bp);
        case Filter::allPass:
            // The response 1 - 2 k bp has unit magnitude at every frequency, while its phase turns
            // through the cutoff.
            return std::abs(1.0 - 2.0 * k * bp);
        case Filter::peak:
            return std::abs(lp - hp);
        // Zero matches the silence an unknown type produces.
        default:
            return 0.0;
    }
}

// Steady-state amplitude of a unit sine at frequencyHz after the filter (channel 0).
double measureMagnitude(Filter& filter, double frequencyHz, double sampleRate = kSampleRate)
{
    // The first 8192 samples let the start-up transient die away, and only the following 16384 are
    // measured.
    constexpr int kSettleSamples = 8192;
    constexpr int kMeasureSamples = 16384;
    auto sine = kav41test::makeSine(frequencyHz, sampleRate, kSettleSamples + kMeasureSamples);
    // Processing is in place and leaves the filter's state behind, so a second measurement on the
    // same filter needs a reset first.
    filter.processChannel(sine.data(), static_cast<int>(sine.size()), 0);
    return kav41test::toneAmplitude(sine.data() + kSettleSamples, kMeasureSamples, frequencyHz, sampleRate);
}

// Works on a copy so that the filter's own state is left alone.
std::vector<float> impulseResponse(Filter filter, int length, int channel = 0)
{
    // A unit impulse; processSampleUnsmoothed is used so that no parameter glide mixes into the
    // response.
    std::vector<float> out(static_cast<size_t>(length), 0.0f);
    out[0] = 1.0f;
    for (auto& x : out)
        x = filter.processSampleUnsmoothed(x, channel);
    return out;
}
} // namespace

TEST(StateVariableFilter, ResponsesMatchTheirTransferFunctions)
{
    struct Case
    {
        int type;
        float resonance;
        float gain;
    };

    // Resonance 0.29289 gives q = 1/sqrt(2); 0.9 gives q = 5.
    const std::vector<Case> cases = {
        {Filter::lowPass, 0.29289f, 0.0f},  {Filter::bandPass, 0.29289f, 0.0f},
        {Filter::highPass, 0.29289f, 0.0f}, {Filter::bandPassUnitPeak, 0.9f, 0.0f},
        {Filter::bell, 0.5f, 2.0f},         {Filter::bell, 0.5f, -0.5f},
        {Filter::notch, 0.5f, 0.0f},        {Filter::allPass, 0.5f, 0.0f},
        {Filter::peak, 0.9f, 0.0f},         {Filter::lowPass, 0.9f, 0.0f},
    };
    const std::vector<double> frequencies = {125.0, 500.0, 1000.0, 2000.0, 8000.0};

    for (const auto& c : cases)
    {
        // resonance 0.29289 gives 1 / (2 * 0.70711) = 0.7071, 0.5 gives 1 and 0.9 gives 5;
        // resonance 1 would divide by zero.
        const double q = 1.0 / (2.0 * (1.0 - c.resonance));
        for (double f : frequencies)
        {
            // A fresh filter for each frequency, so no state carries over from the previous tone.
            auto filter = makeFilter(c.type, kCutoffHz, c.resonance, c.gain);
            const double expected = expectedMagnitude(c.type, f, kCutoffHz, q, c.gain, kSampleRate);
            // The tolerance is 0.002 absolute plus 0.5 % of the expected magnitude, so deep
            // stop-band values are judged on the absolute part.
            EXPECT_NEAR(measureMagnitude(filter, f), expected, 0.002 + 0.005 * expected)
                << "type " << c.type << " resonance " << c.resonance << " gain " << c.gain << " at " << f << " Hz";
        }
    }
}

TEST(StateVariableFilter, KeyPointsOfTheMainResponses)
{
    // Butterworth-tuned low- and high-pass are 3 dB down at the cutoff, the stop bands fall at 12 dB per octave.
    auto lowPass = makeFilter(Filter::lowPass, kCutoffHz, 0.29289f);
    EXPECT_NEAR(kav41test::gainToDb(measureMagnitude(lowPass, kCutoffHz)), -3.01, 0.05);
    // The measurement left the filter ringing at the cutoff tone, so the state is cleared before
    // the next frequency.
    lowPass.reset(true);
    // 8000 Hz lies three octaves above the cutoff; 1 dB of tolerance is allowed.
    EXPECT_NEAR(kav41test::gainToDb(measureMagnitude(lowPass, 8000.0)), -36.9, 1.0);

    auto highPass = makeFilter(Filter::highPass, kCutoffHz, 0.29289f);
    EXPECT_NEAR(kav41test::gainToDb(measureMagnitude(highPass, kCutoffHz)), -3.01, 0.05);
    highPass.reset(true);
    // 125 Hz lies three octaves below the cutoff.
    EXPECT_NEAR(kav41test::gainToDb(measureMagnitude(highPass, 125.0)), -36.1, 1.0);

    // Unit-peak band-pass is 0 dB at the cutoff whatever the resonance; the notch removes it.
    for (float resonance : {0.0f, 0.5f, 0.95f})
    {
        // Resonance 0 gives q = 0.5, the widest band, yet the peak must still sit at 1.
        auto band = makeFilter(Filter::bandPassUnitPeak, kCutoffHz, resonance);
        EXPECT_NEAR(measureMagnitude(band, kCutoffHz), 1.0, 0.003) << resonance;
        auto notch = makeFilter(Filter::notch, kCutoffHz, resonance);
        EXPECT_LT(measureMagnitude(notch, kCutoffHz), 0.003) << resonance;
    }

    // The bell adds gain x unit band-pass: gain 3 lifts the cutoff by a factor of 4.
    auto bell = makeFilter(Filter::bell, kCutoffHz, 0.5f, 3.0f);
    // 1 + 3 = 4 at the cutoff, which is where k bp is 1.
    EXPECT_NEAR(measureMagnitude(bell, kCutoffHz), 4.0, 0.01);
}

TEST(StateVariableFilter, ResonanceAndCutoffLimits)
{
    Filter filter;
    filter.setSampleRate(kSampleRate);

    filter.setResonanceImmediately(0.0f, false);
    // q = 1 / (2 (1 - 0)) = 0.5.
    EXPECT_FLOAT_EQ(filter.getQ(), 0.5f);
    filter.setResonanceImmediately(1.0f, false);
    // Resonance 1 makes the denominator of q zero.
    EXPECT_TRUE(std::isinf(filter.getQ()));
    filter.setResonanceImmediately(3.0f, false);
    // Resonance is stored clamped to 1.
    EXPECT_EQ(filter.getResonance(), 1.0f);

    struct Case
    {
        double sampleRate;
        float requestedHz;
        float expectedHz;
    };
    // These cases pin the limits: a cutoff that is zero, negative or NaN becomes 1 Hz, and the top
    // is 22000 Hz at 44.1 and 48 kHz but 15999 Hz, half the rate less 1, at 32 kHz.
    const std::vector<Case> cases = {
        {44100.0, 0.0f, 1.0f},         {44100.0, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {44100.0, -50.0f, 1.0f},       {44100.0, 30000.0f, 22000.0f},
        {48000.0, 30000.0f, 22000.0f}, {32000.0, 30000.0f, 15999.0f},
        {44100.0, 440.0f, 440.0f},
    };
    for (const auto& c : cases)
    {
        Filter f;
        f.setSampleRate(c.sampleRate);
        f.setCutoff(c.requestedHz);
        f.reset(true); // takes the cutoff from the ramp target
        EXPECT_EQ(f.getCutoff(), c.expectedHz) << c.requestedHz << " Hz at " << c.sampleRate;

        Filter immediate;
        immediate.setSampleRate(c.sampleRate);
        // The immediate setter must limit the cutoff exactly as the ramped path does.
        immediate.setCutoffImmediately(c.requestedHz, true);
        EXPECT_EQ(immediate.getCutoff(), c.expectedHz);
    }
}

TEST(StateVariableFilter, UndampedAtFullResonanceRingsWithoutDecay)
{
    // Resonance 1 gives infinite q, so k is 0 and nothing damps the resonator.
    auto filter = makeFilter(Filter::bandPass, kCutoffHz, 1.0f);
    const auto response = impulseResponse(filter, 48000);
    // Early window: 10 to 110 ms after the impulse; late window: 900 to 1000 ms.
    const double early = kav41test::rms(response.data() + 480, 4800);
    const double late = kav41test::rms(response.data() + 43200, 4800);
    // Guards against a silent response, which would otherwise pass the ratio test below as 0 / 0.
    EXPECT_GT(early, 0.001);
    EXPECT_NEAR(late / early, 1.0, 0.01);
}

TEST(StateVariableFilter, CutoffGlidesOverTheRampWithoutClicks)
{
    constexpr double kRate = 44100.0;
    constexpr double kToneHz = 440.0;
    constexpr size_t kChangeAt = 2000;
    const auto sine = kav41test::makeSine(kToneHz, kRate, 4000);

    struct Case
    {
        float fromHz, toHz;
    };
    for (const auto& c : {Case{200.0f, 8000.0f}, Case{8000.0f, 200.0f}})
    {
        auto filter = makeFilter(Filter::lowPass, c.fromHz, 0.29289f, 0.0f, kRate);
        std::vector<float> out(sine.size());

        for (size_t i = 0; i < sine.size(); ++i)
        {
            // The glide starts on the same sample whose processSample call follows, so that call
            // is its first step.
            if (i == kChangeAt)
                filter.setCutoff(c.toHz);

            out[i] = filter.processSample(sine[i], 0);

            // Including the step taken at kChangeAt, this is the 440th processed sample, so the
            // target must not be reached yet.
            if (i == kChangeAt + 439)
            {
                EXPECT_NE(filter.getCutoff(), c.toHz) << "glide ended early";
            }
            // 441 samples make 0.01 s at 44100 Hz, the same glide time that gives 320 samples at
            // 32 kHz further down.
            if (i == kChangeAt + 440)
            {
                EXPECT_EQ(filter.getCutoff(), c.toHz) << "glide must take 441 samples at 44100 Hz";
            }
        }

        // The second difference of the 440 Hz tone is about 0.004; switching the cutoff at once gives 0.2.
        float maxSecondDifference = 0.0f;
        // The window starts 200 samples before the change so that it also covers the settled
        // response before the glide.
        for (size_t i = kChangeAt - 200; i < kChangeAt + 1000; ++i)
            maxSecondDifference = std::max(maxSecondDifference, std::abs(out[i] - 2.0f * out[i - 1] + out[i - 2]));
        EXPECT_LT(maxSecondDifference, 0.012f) << c.fromHz << " -> " << c.toHz;

        // Samples 3000 to 3999 lie well past the glide, where the output should match a
        // Butterworth low-pass at the target cutoff.
        const double amplitude = kav41test::toneAmplitude(out.data() + 3000, 1000, kToneHz, kRate);
        EXPECT_NEAR(amplitude, expectedMagnitude(Filter::lowPass, kToneHz, c.toHz, 1.0 / std::sqrt(2.0), 0.0, kRate),
                    0.02);
    }
}

TEST(StateVariableFilter, RampTimeZeroMakesChangesImmediate)
{
    auto filter = makeFilter(Filter::lowPass, 500.0f, 0.5f);
    // With a zero ramp time both setters below take effect without a glide, checked after a single
    // processed sample.
    filter.setRampTime(0.0f);
    filter.setCutoff(3000.0f);
    filter.setResonance(0.0f);
    filter.processSample(0.0f, 0);
    EXPECT_EQ(filter.getCutoff(), 3000.0f);
    EXPECT_FLOAT_EQ(filter.getQ(), 0.5f);
}

TEST(StateVariableFilter, OnlyChannelZeroAdvancesTheGlide)
{
    auto filter = makeFilter(Filter::lowPass, 500.0f, 0.5f);
    filter.setCutoff(5000.0f);
    // Channel 1 processes signal yet never steps the glide, so the cutoff stays at 500 Hz after
    // 1000 samples.
    for (int i = 0; i < 1000; ++i)
        filter.processSample(0.1f, 1);
    EXPECT_EQ(filter.getCutoff(), 500.0f);

    // One channel-0 sample moves the cutoff a single glide step, which stays well below 600 Hz on
    // the way to 5000 Hz.
    filter.processSample(0.0f, 0);
    EXPECT_GT(filter.getCutoff(), 500.0f);
    EXPECT_LT(filter.getCutoff(), 600.0f);
}

TEST(StateVariableFilter, StereoChannelsAreIndependentAndBlockMatchesSamplewise)
{
    auto block = makeFilter(Filter::bandPass, 800.0f, 0.7f);
    // The copy is taken before either filter changes, so both start from identical state and
    // identical glides.
    auto samplewise = block;
    block.setCutoff(3000.0f);
    block.setResonance(0.2f);
    samplewise.setCutoff(3000.0f);
    samplewise.setResonance(0.2f);

    auto left = kav41test::makeSine(1000.0, kSampleRate, 1024);
    std::vector<float> right(left.size(), 0.0f);
    right[0] = 1.0f; // impulse on the right only

    auto expectedLeft = left, expectedRight = right;
    // The reference handles channel 0 before channel 1 at every sample, so channel 1 sees the
    // glide step channel 0 has just taken; EXPECT_EQ demands bit-identical output, so processBlock
    // must keep the same per-sample order.
    for (size_t i = 0; i < left.size(); ++i)
    {
        expectedLeft[i] = samplewise.processSample(expectedLeft[i], 0);
        expectedRight[i] = samplewise.processSample(expectedRight[i], 1);
    }

    block.processBlock(left.data(), right.data(), static_cast<int>(left.size()));
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(right, expectedRight);

    // Silence in one channel stays silence whatever the other channel carries.
    auto filter = makeFilter(Filter::lowPass, 800.0f, 0.5f);
    auto loud = kav41test::makeSine(300.0, kSampleRate, 512);
    std::vector<float> silent(loud.size(), 0.0f);
    filter.processBlock(loud.data(), silent.data(), static_cast<int>(loud.size()));
    // Exact zeros: no state, coefficient or glide step may leak from the loud channel into the
    // silent one.
    EXPECT_EQ(silent, std::vector<float>(loud.size(), 0.0f));
    EXPECT_GT(kav41test::rms(loud.data(), 512), 0.1);
}

TEST(StateVariableFilter, UnknownTypeIsSilentWhileTheStateIntegrates)
{
    // Type 99 selects no output, so the filter returns 0 while its integrators still track the
    // input.
    auto silentType = makeFilter(99, 500.0f, 0.5f);
    auto reference = makeFilter(Filter::lowPass, 500.0f, 0.5f);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(silentType.processSample(1.0f, 0), 0.0f);
        reference.processSample(1.0f, 0);
    }

    // The next output equals that of a low-pass that has run all along, which holds only if the
    // silent filter's state kept integrating.
    silentType.setType(Filter::lowPass);
    EXPECT_EQ(silentType.processSample(1.0f, 0), reference.processSample(1.0f, 0));
}

TEST(StateVariableFilter, CoefficientsChangeOnlyOnAnUpdate)
{
    // A fresh filter at 44100 Hz keeps g = 1, r = 1: the first low-pass output of an impulse is 1/4.
    Filter fresh;
    fresh.setSampleRate(44100.0);
    EXPECT_FLOAT_EQ(fresh.processSampleUnsmoothed(1.0f, 0), 0.25f);

    auto filter = makeFilter(Filter::lowPass, 500.0f, 0.5f);
    auto untouched = makeFilter(Filter::lowPass, 500.0f, 0.5f);
    // With the false flag the reported cutoff changes at once, yet the impulse response stays that
    // of 500 Hz and 0.5.
    filter.setCutoffImmediately(5000.0f, false);
    filter.setResonanceImmediately(0.9f, false);
    EXPECT_EQ(filter.getCutoff(), 5000.0f);
    EXPECT_EQ(impulseResponse(filter, 64), impulseResponse(untouched, 64));

    // impulseResponse works on copies, so both filters still hold their initial state here.
    filter.reset(false);
    untouched.reset(false);
    // After the update the response must match a filter built at 5000 Hz and 0.9 bit for bit.
    filter.updateCoefficients();
    auto expected = makeFilter(Filter::lowPass, 5000.0f, 0.9f);
    EXPECT_EQ(impulseResponse(filter, 64), impulseResponse(expected, 64));
}

TEST(StateVariableFilter, DirectSettersAgreeWithTheRampedPath)
{
    Filter direct;
    direct.setSampleRate(kSampleRate);
    // setParameters takes type, cutoff, resonance and gain and must match the makeFilter path
    // exactly.
    direct.setParameters(Filter::highPass, 440.0f, 0.6f, 0.0f);
    auto ramped = makeFilter(Filter::highPass, 440.0f, 0.6f);
    EXPECT_EQ(impulseResponse(direct, 64), impulseResponse(ramped, 64));

    Filter fromNote;
    fromNote.setSampleRate(kSampleRate);
    fromNote.setParameters(Filter::highPass, 100.0f, 0.6f, 0.0f);
    // MIDI note 69 is 440 Hz, and the resulting response must equal that of a filter set to 440 Hz
    // directly.
    fromNote.setCutoffFromNote(69.0f);
    EXPECT_EQ(fromNote.getCutoff(), 440.0f);
    EXPECT_EQ(impulseResponse(fromNote, 64), impulseResponse(ramped, 64));

    fromNote.setCutoffFromNote(81.0f);
    // Twelve notes up doubles the frequency.
    EXPECT_FLOAT_EQ(fromNote.getCutoff(), 880.0f);

    Filter withQ;
    withQ.setSampleRate(kSampleRate);
    withQ.setParameters(Filter::highPass, 440.0f, 0.0f, 0.0f);
    // setQ(1) must equal resonance 0.5, since 1 / (2 (1 - 0.5)) = 1.
    withQ.setQ(1.0f);
    EXPECT_EQ(impulseResponse(withQ, 64), impulseResponse(makeFilter(Filter::highPass, 440.0f, 0.5f), 64));
}

TEST(StateVariableFilter, SampleRateChangeLimitsTheCutoffAndRetimesTheRamps)
{
    auto filter = makeFilter(Filter::lowPass, 20000.0f, 0.5f, 0.0f, 48000.0);
    // Lowering the rate clamps the current cutoff at once, not only the limit.
    filter.setSampleRate(32000.0);
    EXPECT_EQ(filter.getMaxCutoff(), 15999.0f);
    EXPECT_EQ(filter.getCutoff(), 15999.0f);

    filter.setCutoff(1000.0f);
    int steps = 0;
    // Counts the channel-0 samples the glide needs; the cap of 1000 keeps a glide that never
    // arrives from looping forever.
    while (filter.getCutoff() != 1000.0f && steps < 1000)
    {
        filter.processSample(0.0f, 0);
        ++steps;
    }
    EXPECT_EQ(steps, 320); // 0.01 s at 32 kHz
}

TEST(StateVariableFilter, MagnitudeEstimate)
{
    // getMagnitudeDb is an estimate checked at its own values: resonance 0.5 gives q = 1, where
    // expectedMagnitude's low-pass is 0 dB at the cutoff, yet the estimate reads -6.02 dB.
    auto lowPass = makeFilter(Filter::lowPass, kCutoffHz, 0.5f);
    EXPECT_NEAR(lowPass.getMagnitudeDb(kCutoffHz), -6.02f, 0.01f);
    EXPECT_NEAR(lowPass.getMagnitudeDb(10.0f), 0.0f, 0.1f);
    EXPECT_LT(lowPass.getMagnitudeDb(10000.0f), -18.0f);

    auto highPass = makeFilter(Filter::highPass, kCutoffHz, 0.5f);
    EXPECT_NEAR(highPass.getMagnitudeDb(kCutoffHz), -6.02f, 0.01f);
    // At 0 Hz a high-pass reads the -100 dB floor.
    EXPECT_EQ(highPass.getMagnitudeDb(0.0f), -100.0f);

    auto band = makeFilter(Filter::bandPass, kCutoffHz, 0.5f);
    // The band-pass type reads the -100 dB floor even at its cutoff.
    EXPECT_EQ(band.getMagnitudeDb(kCutoffHz), -100.0f);
}

TEST(StateVariableFilter, ProcessingNeitherAllocatesNorLocks)
{
    auto filter = makeFilter(Filter::bell, 500.0f, 0.5f, 1.0f);
    std::vector<float> left(512, 0.5f), right(512, -0.5f);

    // The check is opened before the setters, so parameter changes are covered as well as block
    // and channel processing.
    kav41test::ScopedRealtimeCheck check;
    filter.setCutoff(4000.0f);
    filter.setResonance(0.8f);
    filter.setGain(2.0f);
    filter.processBlock(left.data(), right.data(), 512);
    filter.processChannel(left.data(), 512, 0);
    filter.processChannel(right.data(), 512, 1);
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
