/*
 * Checks one bucket-brigade delay line through its public setters and getters: delay from stages
 * and clock, fractional delay, reconstruction cutoff and filter shape, output shelf, hold length
 * and hold images, soft clipping, reset and realtime behaviour. Most tests drive channel 0 one
 * sample at a time in the order updateDelay, readSample, writeSample; the delay test runs a whole
 * two-channel block through process instead. prepareLine applies sample rate, stages and clock,
 * then calls updateDelay once before any test reads the delay or runs samples. The local softClip
 * mirrors the curve the line's outputs are checked against.
 */
#include "engine/BbdLine.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
// 100 ms of memory at kSampleRate.
constexpr int kMaxDelaySamples = 4800;
// Equals softClip(1.0) below, the line's output for a full-scale input with filters off.
constexpr float kSoftClipOfOne = 0.6390929f; // atan(pi / 2) * 2 / pi

// Runs a signal through channel 0 of a prepared line sample by sample, as the ensemble drives it.
std::vector<float> runLine(BbdLine& line, const std::vector<float>& input)
{
    std::vector<float> output(input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        // Read before write: with a one-sample delay, output[i] is input[i - 1], which the
        // soft-clip test relies on when it reads out[1].
        line.updateDelay(0);
        output[i] = line.readSample(0);
        line.writeSample(0, input[i]);
    }
    return output;
}

void prepareLine(BbdLine& line, double sampleRate, double clockHz, int stages = 512)
{
    // Block size 512 and two channels, enough for the two-channel process test.
    line.prepare(512, 2, sampleRate);
    line.setStages(stages);
    line.setClockFrequency(clockHz);
    line.updateDelay(0);
}

double softClip(double x)
{
    // Slope 1 at zero and bounded by +-1; for example softClip(0.01) is about 0.0099992, so small
    // clicks come out almost unchanged.
    return std::atan(x * juce::MathConstants<double>::halfPi) / juce::MathConstants<double>::halfPi;
}
} // namespace

TEST(BbdLine, DelayFollowsClockAndStages)
{
    struct Case
    {
        int stages;
        double clockHz;
        // The last case gives 512 / (2 x 12 288 000) x 48000 = 1 sample, the shortest delay.
        int expectedDelaySamples; // stages / (2 * clock) * 48000
    };
    const std::vector<Case> cases{
        {512, 51200.0, 240}, {512, 40960.0, 300},  {512, 30720.0, 400},
        {256, 25600.0, 240}, {1024, 81920.0, 300}, {512, 12288000.0, 1},
    };

    for (const auto& tc : cases)
    {
        // A two-channel block through process: both channels carry the click, one sample apart.
        BbdLine line(kMaxDelaySamples);
        // With no filters an integer delay moves the click as a single sample, so its peak index
        // is the delay.
        line.setFiltersEnabled(false);
        prepareLine(line, kSampleRate, tc.clockHz, tc.stages);

        constexpr float kClick = 0.01f;
        juce::AudioBuffer<float> buffer(2, 1024);
        buffer.clear();
        buffer.setSample(0, 10, kClick);
        // Channel 1 is one sample later, so each channel's peak index checks that channel's own
        // delay.
        buffer.setSample(1, 11, kClick);
        line.process(juce::dsp::AudioBlock<float>(buffer));

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* out = buffer.getReadPointer(channel);
            const auto peak =
                std::max_element(out, out + 1024, [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - out, 10 + channel + tc.expectedDelaySamples)
                << tc.stages << " stages at " << tc.clockHz << " Hz, channel " << channel;
            EXPECT_NEAR(*peak, softClip(kClick), 1.0e-6);
            // If the whole buffer's magnitude equals the peak, the click has not spread into
            // neighbouring samples.
            EXPECT_NEAR(buffer.getMagnitude(channel, 0, 1024), std::abs(*peak), 1.0e-6) << "an integer delay is exact";
        }
    }
}

TEST(BbdLine, FractionalDelayAtTheEnsembleClockRange)
{
    // 512 stages at 55.555 kHz: 4.608 ms; at 30.488 kHz: 8.397 ms.
    const std::vector<std::pair<double, double>> clockAndMilliseconds{{55555.0, 4.608}, {30488.0, 8.397}};

    for (const auto& [clockHz, milliseconds] : clockAndMilliseconds)
    {
        BbdLine line(kMaxDelaySamples);
        prepareLine(line, kSampleRate, clockHz);
        EXPECT_NEAR(line.getDelaySamples() / kSampleRate * 1000.0, milliseconds, 0.001) << clockHz;

        // The click's energy centre lands on the fractional delay.
        line.setFiltersEnabled(false);
        std::vector<float> input(1024, 0.0f);
        input[0] = 0.01f;
        const auto out = runLine(line, input);
        // A fractional delay spreads the click over neighbouring samples; the index weighted by
        // output recovers the delay, since every output here is positive.
        double weighted = 0.0, total = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            weighted += (double)i * out[i];
            total += out[i];
        }
        EXPECT_NEAR(weighted / total, line.getDelaySamples(), 0.05) << clockHz;
    }
}

TEST(BbdLine, ReconstructionCutoffFollowsClock)
{
    struct Case
    {
        double sampleRate;
        double clockHz;
        float cutoffScale;
        float expectedCutoffHz;
    };
    // Cutoff is scale x clock / 2, held between 20 Hz and 0.49 x rate: 0.75 x 20000 / 2 = 7500;
    // 1.35 x 40000 / 2 = 27000 is capped at 21609 (0.49 x 44100); the 20 Hz clock gives 7.5 and is
    // raised to 20; a scale of zero or below gives the cap, 23520.
    const std::vector<Case> cases{
        {48000.0, 40000.0, 0.75f, 15000.0f}, {48000.0, 20000.0, 0.75f, 7500.0f}, {44100.0, 40000.0, 1.35f, 21609.0f},
        {48000.0, 20.0, 0.75f, 20.0f},       {48000.0, 40000.0, 0.0f, 23520.0f}, {48000.0, 40000.0, -1.0f, 23520.0f},
    };

    for (const auto& tc : cases)
    {
        BbdLine line(kMaxDelaySamples);
        line.setCutoffScale(tc.cutoffScale);
        prepareLine(line, tc.sampleRate, tc.clockHz);
        EXPECT_NEAR(line.getReconstructionCutoffHz(), tc.expectedCutoffHz, 0.01f)
            << tc.clockHz << " " << tc.cutoffScale;
    }
}

TEST(BbdLine, ReconstructionFilterIsAnEighthOrderButterworthLowPass)
{
    // Clock 40.96 kHz, scale 0.75: cutoff 15.36 kHz. The delay is a whole 300 samples, so the interpolation adds no
    // loss, and a clock near the sample rate gives a hold length of 1.
    constexpr double kCutoffHz = 15360.0;
    constexpr float kAmplitude = 0.05f;
    constexpr int kSamples = 9600;

    const auto gainAt = [](double frequencyHz)
    {
        BbdLine line(kMaxDelaySamples);
        line.setCutoffScale(0.75f);
        // The shelf is off so only the reconstruction filter shapes the measured gain.
        line.setOutputFilterEnabled(false);
        prepareLine(line, kSampleRate, 40960.0);
        const auto out = runLine(line, kav41test::makeSine(frequencyHz, kSampleRate, kSamples, kAmplitude));
        // The first 2400 samples are skipped so the 300-sample delay and the filter's start-up
        // have passed.
        return kav41test::gainToDb(
            kav41test::toneAmplitude(out.data() + 2400, kSamples - 2400, frequencyHz, kSampleRate) / kAmplitude);
    };

    EXPECT_NEAR(gainAt(1000.0), 0.0, 0.1);
    EXPECT_NEAR(gainAt(10000.0), 0.0, 0.1);
    EXPECT_NEAR(gainAt(kCutoffHz), -3.0, 0.3);
    EXPECT_LT(gainAt(20000.0), -25.0);
}

TEST(BbdLine, OutputShelfHalvesLowFrequencies)
{
    // About -6 dB below the 3 Hz shelf (its single-precision design lands the DC gain only near that), unity above.
    const auto settledDc = [](bool outputFilterEnabled)
    {
        BbdLine line(kMaxDelaySamples);
        line.setOutputFilterEnabled(outputFilterEnabled);
        prepareLine(line, kSampleRate, 40000.0);
        // Ten seconds of constant input at 48 kHz, long enough for the 3 Hz shelf to settle before
        // the last sample is taken.
        const auto out = runLine(line, std::vector<float>(480000, 0.02f));
        return out.back();
    };

    const double withoutShelf = settledDc(false);
    // With the shelf off the settled level is just the soft-clipped input.
    EXPECT_NEAR(withoutShelf, softClip(0.02), 2.0e-5);
    const double ratio = settledDc(true) / withoutShelf;
    EXPECT_GT(ratio, 0.25);
    EXPECT_LT(ratio, 0.6);

    BbdLine line(kMaxDelaySamples);
    prepareLine(line, kSampleRate, 40000.0);
    const auto out = runLine(line, kav41test::makeSine(1000.0, kSampleRate, 9600, 0.05f));
    // Above the shelf a 1 kHz tone passes at unity; softClip(0.05) is about 0.0499, inside the
    // 0.0005 tolerance.
    EXPECT_NEAR(kav41test::toneAmplitude(out.data() + 4800, 4800, 1000.0, kSampleRate), 0.05, 0.0005);
}

TEST(BbdLine, HoldLengthIsSamplesPerClockPeriod)
{
    struct Case
    {
        double sampleRate;
        double clockHz;
        int expectedHold;
    };
    // Hold is rate / clock in whole samples, kept between 1 and 100: 96000 / 30000 = 3.2 gives 3,
    // 48000 / 12000 gives 4, 48000 / 10 = 4800 is capped at 100, and a clock above the rate gives
    // 1.
    const std::vector<Case> cases{
        {44100.0, 30000.0, 1}, {96000.0, 30000.0, 3}, {48000.0, 48000.0, 1}, {48000.0, 200000.0, 1},
        {48000.0, 12000.0, 4}, {48000.0, 480.0, 100}, {48000.0, 10.0, 100},
    };

    for (const auto& tc : cases)
    {
        BbdLine line(kMaxDelaySamples);
        prepareLine(line, tc.sampleRate, tc.clockHz);
        EXPECT_EQ(line.getHoldLength(), tc.expectedHold) << tc.sampleRate << " " << tc.clockHz;
    }
}

TEST(BbdLine, HoldMixAddsClockImages)
{
    // At 96 kHz a 24 kHz clock holds each value for 4 samples: a 3 kHz tone gains an image at 24 - 3 = 21 kHz...
    // which the 16.2 kHz reconstruction filter then attenuates, but far less than it was before.
    constexpr double kRate = 96000.0;
    constexpr int kSamples = 19200;

    const auto imageLevel = [](float holdMix)
    {
        BbdLine line(kMaxDelaySamples);
        line.setHoldMix(holdMix);
        prepareLine(line, kRate, 24000.0);
        EXPECT_EQ(line.getHoldLength(), 4);
        const auto out = runLine(line, kav41test::makeSine(3000.0, kRate, kSamples, 0.1f));
        // The image is measured only on the second half, after the filters and delay have settled.
        return kav41test::toneAmplitude(out.data() + 9600, kSamples - 9600, 21000.0, kRate);
    };

    const double withoutHold = imageLevel(0.0f);
    const double withHold = imageLevel(1.0f);
    EXPECT_LT(withoutHold, 1.0e-5);
    EXPECT_GT(withHold, 1.0e-4);
    // Hold must raise the image by at least 40 dB over the level without hold.
    EXPECT_GT(withHold, 100.0 * withoutHold);
}

TEST(BbdLine, SoftClipIsBoundedWithUnitSlope)
{
    struct Case
    {
        float input;
        float expected;
    };
    // Large inputs approach but never pass 1; -1e9 rounds to exactly -1 in float.
    const std::vector<Case> cases{
        {1.0f, kSoftClipOfOne}, {-1.0f, -kSoftClipOfOne}, {0.001f, 0.001f},
        {1.0e4f, 0.99995941f},  {-1.0e9f, -1.0f},         {0.0f, 0.0f},
    };

    for (const auto& tc : cases)
    {
        BbdLine line(kMaxDelaySamples);
        line.setFiltersEnabled(false);
        prepareLine(line, kSampleRate, 12288000.0); // one sample of delay
        // The trailing zero gives the held input a second sample in which to come out, as out[1].
        const auto out = runLine(line, {tc.input, 0.0f});
        EXPECT_NEAR(out[1], tc.expected, 1.0e-6f) << tc.input;
        EXPECT_LE(std::abs(out[1]), 1.0f);
    }

    // With the filters on, a loud input is still held within +-1.
    BbdLine line(kMaxDelaySamples);
    prepareLine(line, kSampleRate, 40000.0);
    // An input fifty times full scale still leaves every output within +-1, so the filters after
    // the clip do not overshoot past it.
    const auto out = runLine(line, kav41test::makeSine(500.0, kSampleRate, 4800, 50.0f));
    for (float y : out)
        ASSERT_LE(std::abs(y), 1.0f);
}

TEST(BbdLine, ResetClearsDelayAndFilters)
{
    BbdLine line(kMaxDelaySamples);
    prepareLine(line, kSampleRate, 40960.0);
    runLine(line, kav41test::makeSine(700.0, kSampleRate, 2000, 0.5f));
    line.reset();

    // Exact zeros show that neither the delay memory nor any filter state kept anything from the
    // sine.
    for (float y : runLine(line, std::vector<float>(1000, 0.0f)))
        ASSERT_EQ(y, 0.0f);
}

TEST(BbdLine, ProcessingNeitherAllocatesNorLocks)
{
    BbdLine line(kMaxDelaySamples);
    prepareLine(line, kSampleRate, 40000.0);
    juce::AudioBuffer<float> buffer(2, 512);
    const auto sine = kav41test::makeSine(440.0, kSampleRate, 512, 0.3f);
    buffer.copyFrom(0, 0, sine.data(), 512);
    buffer.copyFrom(1, 0, sine.data(), 512);

    kav41test::ScopedRealtimeCheck check;
    for (int block = 0; block < 8; ++block)
    {
        // The clock changes every block, and process is mixed with per-sample calls on channel 0,
        // all inside the check.
        line.setClockFrequency(30000.0 + 3000.0 * block);
        line.process(juce::dsp::AudioBlock<float>(buffer));
        line.updateDelay(0);
        line.writeSample(0, line.readSample(0));
    }
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
