/*
 * Checks the ensemble's behaviour one property at a time through small renders.
 * `applyEngineSettings` sets a baseline of 512 stages, dark voicing, centred unboosted pans and no
 * noise. Each test then changes the setting it studies, before or after `prepare` depending on
 * whether the change should already be settled or should glide. `run` feeds both sources in
 * 512-sample blocks, zero-filling past the shorter input, and gathers stereo output. The checks
 * use peaks in chosen windows, or RMS and tone amplitude over the second half of a render after
 * glides settle. `delaySamplesAt` converts a clock from `clockFrequencyFor` into the expected
 * delay.
 */
#include "engine/BbdEnsemble.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

// Settings the engine pushes into the ensemble.
constexpr float kEngineModeILevel = 0.063095726f, kEngineModeIILevel = 0.0001f;
constexpr float kEngineInputLevel = 0.5011872f;

struct Stereo
{
    std::vector<float> left, right;
};

// Levels and pans are set here. Ensemble switches, tone and rate are left for each test to set.
void applyEngineSettings(BbdEnsemble& ensemble)
{
    ensemble.setStages(512);
    ensemble.setLineVoicing(false);
    ensemble.setModeLevels(kEngineModeILevel, kEngineModeIILevel);
    ensemble.setInputLevel(kEngineInputLevel);
    ensemble.setOrganPan(false, 0.0f);
    ensemble.setStringsPan(false, 0.0f);
    ensemble.setNoiseLevel(0.0f);
}

// Feeds the two sources through the ensemble in host-sized blocks, as the render chain does.
Stereo run(BbdEnsemble& ensemble, const std::vector<float>& organ, const std::vector<float>& strings)
{
    // The longer input sets the length. Passing `{}` for a source makes it silent throughout.
    const size_t total = std::max(organ.size(), strings.size());
    juce::AudioBuffer<float> organBuffer(1, kBlockSize), stringsBuffer(1, kBlockSize), output(2, kBlockSize);
    Stereo result{std::vector<float>(total), std::vector<float>(total)};

    for (size_t start = 0; start < total; start += kBlockSize)
    {
        // The final block may be short. For example, 9600 samples gives 18 full blocks and one
        // block of 384.
        const int length = (int)std::min((size_t)kBlockSize, total - start);
        // Inputs are cleared every block, so a source that has ended feeds zeros.
        organBuffer.clear();
        stringsBuffer.clear();
        output.clear();
        for (int i = 0; i < length; ++i)
        {
            const size_t index = start + (size_t)i;
            organBuffer.setSample(0, i, index < organ.size() ? organ[index] : 0.0f);
            stringsBuffer.setSample(0, i, index < strings.size() ? strings[index] : 0.0f);
        }

        ensemble.process(juce::dsp::AudioBlock<float>(organBuffer).getSubBlock(0, (size_t)length),
                         juce::dsp::AudioBlock<float>(stringsBuffer).getSubBlock(0, (size_t)length),
                         juce::dsp::AudioBlock<float>(output).getSubBlock(0, (size_t)length));

        std::copy_n(output.getReadPointer(0), length, result.left.begin() + (long)start);
        std::copy_n(output.getReadPointer(1), length, result.right.begin() + (long)start);
    }
    return result;
}

// `at` must be less than `length`, because the write is unchecked.
std::vector<float> click(size_t length, size_t at = 0, float amplitude = 1.0f)
{
    std::vector<float> signal(length, 0.0f);
    signal[at] = amplitude;
    return signal;
}

// `end` is clamped to the signal size. An empty window gives 0.
float peakIn(const std::vector<float>& signal, size_t begin, size_t end)
{
    float peak = 0.0f;
    for (size_t i = begin; i < std::min(end, signal.size()); ++i)
        peak = std::max(peak, std::abs(signal[i]));
    return peak;
}

// This returns the earliest index with the largest magnitude. On an empty or all-zero window it
// returns `begin`.
size_t peakIndexIn(const std::vector<float>& signal, size_t begin, size_t end)
{
    size_t best = begin;
    for (size_t i = begin; i < std::min(end, signal.size()); ++i)
        if (std::abs(signal[i]) > std::abs(signal[best]))
            best = i;
    return best;
}

// A line with N stages delays by N/(2·clock) seconds. For example, 512 stages at 55555.56 Hz gives
// 4.608 ms, or 221.2 samples at 48 kHz.
double delaySamplesAt(double clockHz, int stages = 512)
{
    return stages / (2.0 * clockHz) * kSampleRate;
}
} // namespace

TEST(BbdEnsemble, ClockLawSpansTheSweepAtAnyStageCount)
{
    struct Case
    {
        int stages;
        float modulation;
        double expectedClockHz;
    };
    // Halving or doubling the stage count halves or doubles the clock. Modulation above 1 stays at
    // the top clock, while -3 keeps lowering it below the u = -1 value.
    const std::vector<Case> cases{
        {512, 1.0f, 55555.56},   {512, -1.0f, 30487.80}, {512, 0.0f, 39370.08},
        {256, 1.0f, 27777.78},   {256, -1.0f, 15243.90}, {1024, 1.0f, 111111.1},
        {512, 1.063f, 55555.56}, {512, 3.0f, 55555.56},  {512, -3.0f, 21008.40},
    };

    for (const auto& tc : cases)
    {
        BbdEnsemble ensemble;
        ensemble.setStages(tc.stages);
        // The 0.05 Hz tolerance covers expected clocks rounded to two decimals.
        EXPECT_NEAR(ensemble.clockFrequencyFor(tc.modulation), tc.expectedClockHz, 0.05)
            << tc.stages << " stages, u = " << tc.modulation;
    }

    // The stage count moves the clock, not the delay: 4.608 ms and 8.397 ms at both ends of the sweep.
    for (int stages : {256, 512, 1024})
    {
        BbdEnsemble ensemble;
        ensemble.setStages(stages);
        // For example, 512 / (2·30487.80) gives 8.3968 ms, and the same delays hold at 256 and
        // 1024 stages.
        EXPECT_NEAR(stages / (2.0 * ensemble.clockFrequencyFor(1.0f)) * 1000.0, 4.608, 0.0005);
        EXPECT_NEAR(stages / (2.0 * ensemble.clockFrequencyFor(-1.0f)) * 1000.0, 8.3968, 0.0005);
    }
}

TEST(BbdEnsemble, SilenceInGivesSilenceOutWithoutNoise)
{
    BbdEnsemble ensemble;
    applyEngineSettings(ensemble);
    ensemble.prepare(kBlockSize, 2, kSampleRate);
    ensemble.setTone(0.9f);
    // With the organ taken off the lines, silence is checked on the dry path as well as through
    // the lines.
    ensemble.setOrganEnsemble(false);

    const auto out = run(ensemble, std::vector<float>(9600, 0.0f), std::vector<float>(9600, 0.0f));
    EXPECT_EQ(peakIn(out.left, 0, out.left.size()), 0.0f);
    EXPECT_EQ(peakIn(out.right, 0, out.right.size()), 0.0f);
}

TEST(BbdEnsemble, NoiseLevelSetsTheNoiseFloor)
{
    const auto noiseRms = [](float level)
    {
        BbdEnsemble ensemble;
        applyEngineSettings(ensemble);
        ensemble.prepare(kBlockSize, 2, kSampleRate);
        ensemble.setNoiseLevel(level); // after preparation: picked up by the next block, then glides in
        const auto out = run(ensemble, std::vector<float>(24000, 0.0f), {});
        // Only samples 12000 to 23999 are measured, after the noise level has glided in.
        return std::make_pair(kav41test::rms(out.left.data() + 12000, 12000),
                              kav41test::rms(out.right.data() + 12000, 12000));
    };

    const auto [silentLeft, silentRight] = noiseRms(0.0f);
    // With the noise level at zero, silence must come out as exact zeros, not merely small values.
    EXPECT_EQ(silentLeft, 0.0);
    EXPECT_EQ(silentRight, 0.0);

    // -90 dB of uniform noise per side comes out near that level (the output divides by the input level).
    constexpr float kLevel = 3.1622778e-05f;
    const auto [left, right] = noiseRms(kLevel);
    for (double value : {left, right})
    {
        // A wide factor-of-three window accepts the expected level without depending on the exact
        // noise shape.
        EXPECT_GT(value, 0.3 * kLevel);
        EXPECT_LT(value, 3.0 * kLevel);
    }

    const auto [louderLeft, louderRight] = noiseRms(10.0f * kLevel);
    // Ten times the level must give about ten times the RMS, within ±1.
    EXPECT_NEAR(louderLeft / left, 10.0, 1.0);
    EXPECT_NEAR(louderRight / right, 10.0, 1.0);
}

TEST(BbdEnsemble, NoiseLevelSetOnAnotherThreadReachesTheNextBlocks)
{
    BbdEnsemble ensemble;
    applyEngineSettings(ensemble);
    ensemble.prepare(kBlockSize, 2, kSampleRate);
    // The first block shows exact silence before the level is changed.
    EXPECT_EQ(peakIn(run(ensemble, std::vector<float>(kBlockSize, 0.0f), {}).left, 0, kBlockSize), 0.0f);

    // The level is set from another thread and the thread is joined before the next render, with
    // no new `prepare`.
    std::thread messageThread([&ensemble] { ensemble.setNoiseLevel(1.0e-3f); });
    messageThread.join();

    // The lines' shortest delay is 221 samples: noise put in during the next block is heard within two blocks.
    const auto out = run(ensemble, std::vector<float>(2 * kBlockSize, 0.0f), {});
    // The window is the second block of this run, samples 512 to 1023.
    EXPECT_GT(peakIn(out.left, kBlockSize, 2 * kBlockSize), 0.0f);
    EXPECT_GT(peakIn(out.right, kBlockSize, 2 * kBlockSize), 0.0f);
}

TEST(BbdEnsemble, PanLawOnTheDryPath)
{
    struct Case
    {
        bool strings;
        bool boost;
        float pan;
        double expectedLeft, expectedRight; // relative to the centre
    };
    // Without boost, the far side falls to 1−|pan| and the near side stays at 1. For example, pan
    // −0.5 gives left 1 and right 0.5. Boost raises the near side to 1+|pan|, so pan 1 gives right
    // 2 and left 0.
    const std::vector<Case> cases{
        {false, false, 0.0f, 1.0, 1.0}, {false, false, -0.5f, 1.0, 0.5}, {false, true, -0.5f, 1.5, 0.5},
        {false, false, 1.0f, 0.0, 1.0}, {false, true, 1.0f, 0.0, 2.0},   {false, true, 0.5f, 0.5, 1.5},
        {true, false, -1.0f, 1.0, 0.0}, {true, true, -1.0f, 2.0, 0.0},   {true, false, 0.25f, 0.75, 1.0},
    };
    constexpr double kToneHz = 500.0;
    constexpr int kSamples = 9600;
    const auto tone = kav41test::makeSine(kToneHz, kSampleRate, kSamples, 0.2f);

    const auto render = [&](bool strings, bool boost, float pan)
    {
        BbdEnsemble ensemble;
        applyEngineSettings(ensemble);
        // Both sources bypass the lines, so only the dry path's gains are measured.
        ensemble.setOrganEnsemble(false);
        ensemble.setStringsEnsemble(false);
        if (strings)
            ensemble.setStringsPan(boost, pan);
        else
            ensemble.setOrganPan(boost, pan);
        ensemble.prepare(kBlockSize, 2, kSampleRate);
        const auto out = strings ? run(ensemble, {}, tone) : run(ensemble, tone, {});
        // The amplitude is taken over samples 4800 to 9599 only.
        return std::make_pair(kav41test::toneAmplitude(out.left.data() + 4800, 4800, kToneHz, kSampleRate),
                              kav41test::toneAmplitude(out.right.data() + 4800, 4800, kToneHz, kSampleRate));
    };

    const auto centre = render(false, false, 0.0f).first;
    ASSERT_GT(centre, 0.05);

    for (const auto& tc : cases)
    {
        const auto [left, right] = render(tc.strings, tc.boost, tc.pan);
        // Strings cases are measured against a centred strings render, and organ cases against the
        // centred organ.
        const auto reference = tc.strings ? render(true, false, 0.0f).first : centre;
        EXPECT_NEAR(left / reference, tc.expectedLeft, 1.0e-3) << tc.strings << " " << tc.boost << " " << tc.pan;
        EXPECT_NEAR(right / reference, tc.expectedRight, 1.0e-3) << tc.strings << " " << tc.boost << " " << tc.pan;
    }
}

TEST(BbdEnsemble, HardPannedSendFeedsOnlyOneSideOfLines)
{
    const auto tone = kav41test::makeSine(700.0, kSampleRate, 4800, 0.3f);

    for (const bool strings : {false, true})
    {
        for (const float pan : {-1.0f, 1.0f})
        {
            BbdEnsemble ensemble;
            applyEngineSettings(ensemble);
            strings ? ensemble.setStringsPan(false, pan) : ensemble.setOrganPan(false, pan);
            ensemble.prepare(kBlockSize, 2, kSampleRate);
            const auto out = strings ? run(ensemble, {}, tone) : run(ensemble, tone, {});

            const auto& silent = pan < 0.0f ? out.right : out.left;
            const auto& loud = pan < 0.0f ? out.left : out.right;
            // The far side must be exactly zero, with no leak through either path.
            EXPECT_EQ(peakIn(silent, 0, silent.size()), 0.0f) << strings << " " << pan;
            // Measurement starts at 2400, well past the lines' longest delay, so the loud side has
            // reached its level.
            EXPECT_GT(peakIn(loud, 2400, loud.size()), 0.1f) << strings << " " << pan;
        }
    }
}

TEST(BbdEnsemble, LfosSweepTheLineDelaysByTheClockLaw)
{
    // Lines 0 and 1 (left) start at opposite ends of the slow sweep: a click comes out twice, at the longest and the
    // shortest delay. A quarter cycle later both lines sit in the middle. The fast LFO shifts line 1 by its mode level.
    struct Case
    {
        int stages;
        bool modeII;
        float modeLevel; // of the selected mode
        float rate;
        double lfoCycles; // of the slow left LFO (3.35 s at rate 1) before the click
        std::vector<double> expectedModulations;
    };
    const std::vector<Case> cases{
        {512, false, 0.0f, 1.0f, 0.0, {-1.0, 1.0}}, {256, false, 0.0f, 1.0f, 0.0, {-1.0, 1.0}},
        {512, false, 1.0f, 1.0f, 0.0, {-1.0, 0.0}}, {512, true, 1.0f, 1.0f, 0.0, {-1.0, 0.0}},
        {512, false, 0.0f, 4.0f, 0.25, {0.0}},      {512, false, 0.0f, 1.0f, 0.25, {0.0}},
        {512, false, 0.0f, 2.0f, 0.5, {1.0, -1.0}},
    };
    constexpr double kSlowLfoPeriodSeconds = 3.35;
    // The filters in the path add a few samples; the fast LFO moves line 1 a little while the click travels.
    constexpr size_t kEarlySlack = 8, kLateSlack = 12;

    for (const auto& tc : cases)
    {
        BbdEnsemble ensemble;
        applyEngineSettings(ensemble);
        ensemble.setStages(tc.stages);
        ensemble.setModeLevels(tc.modeII ? 0.0f : tc.modeLevel, tc.modeII ? tc.modeLevel : 0.0f);
        ensemble.setMode(tc.modeII);
        ensemble.setRate(tc.rate);
        ensemble.setTone(1.0f);
        ensemble.prepare(kBlockSize, 2, kSampleRate);

        // The click is placed a set number of slow-LFO cycles in. For example, 0.25 cycles at rate
        // 4 is 0.25·3.35/4·48000 = 10050 samples.
        const auto clickAt = (size_t)std::lround(tc.lfoCycles * kSlowLfoPeriodSeconds / tc.rate * kSampleRate);
        // 1000 samples after the click leaves room for the longest delay, about 403 samples at 512
        // stages.
        const auto out = run(ensemble, click(clickAt + 1000, clickAt, 0.5f), {});
        const float overallPeak = peakIn(out.left, clickAt, out.left.size());
        ASSERT_GT(overallPeak, 0.01f);

        for (double u : tc.expectedModulations)
        {
            // For example, u = −1 at 512 stages expects the echo 403 samples after the click.
            const auto expected =
                clickAt + (size_t)std::lround(delaySamplesAt(ensemble.clockFrequencyFor((float)u), tc.stages));
            // The search window runs from 20 samples early to 40 samples late, wider than the
            // slack allowed below.
            const auto found = peakIndexIn(out.left, expected - 20, expected + 40);
            EXPECT_GE(found, expected - kEarlySlack) << "u = " << u << ", case " << &tc - cases.data();
            EXPECT_LE(found, expected + kLateSlack) << "u = " << u << ", case " << &tc - cases.data();
            // Each expected echo must carry at least 40% of the overall peak, so a small ripple is
            // not taken for an echo.
            EXPECT_GT(std::abs(out.left[found]), 0.4f * overallPeak) << "u = " << u;
        }

        // Nothing leaves the lines before the shortest delay.
        EXPECT_EQ(peakIn(out.left, 0, clickAt + 215), 0.0f);
    }
}

TEST(BbdEnsemble, EnsembleSwitchMovesASourceBetweenLinesAndDryPath)
{
    constexpr size_t kLength = 1200;
    constexpr size_t kDryWindow = 100; // the dry click peaks within this many samples
    // The wet window, 215 to 450 samples, spans the lines' delays of about 221 to 403 samples.
    const std::pair<size_t, size_t> kWetWindow{215, 450};

    const auto render = [&](bool stringsEnsemble, bool switchAfterPrepare, size_t clickAt)
    {
        BbdEnsemble ensemble;
        applyEngineSettings(ensemble);
        // Switching before `prepare` gives a settled state. Switching after it starts the
        // cross-fade, timed from sample 0.
        if (!switchAfterPrepare)
            ensemble.setStringsEnsemble(stringsEnsemble);
        ensemble.prepare(kBlockSize, 2, kSampleRate);
        if (switchAfterPrepare)
            ensemble.setStringsEnsemble(stringsEnsemble);
        const auto out = run(ensemble, {}, click(clickAt + kLength, clickAt, 0.5f));
        return std::make_pair(peakIn(out.left, clickAt, clickAt + kDryWindow),
                              peakIn(out.left, clickAt + kWetWindow.first, clickAt + kWetWindow.second));
    };

    // Settled: through the lines nothing comes out early; past them the click is not delayed.
    const auto [onDry, onWet] = render(true, false, 0);
    const auto [offDry, offWet] = render(false, false, 0);
    EXPECT_EQ(onDry, 0.0f);
    EXPECT_GT(onWet, 0.01f);
    EXPECT_GT(offDry, 0.01f);
    EXPECT_LT(offWet, 0.2f * offDry);

    // Half-way through the 50 ms cross-fade both paths carry half the click.
    const auto [halfDry, halfWet] = render(false, true, 1200);
    EXPECT_NEAR(halfDry / offDry, 0.5, 0.05);
    // The wet path gets a wider tolerance because its peak is read after the lines' delay.
    EXPECT_NEAR(halfWet / onWet, 0.5, 0.1);

    // After the cross-fade the source is fully dry.
    const auto [doneDry, doneWet] = render(false, true, 2400);
    EXPECT_NEAR(doneDry / offDry, 1.0, 0.01);
    EXPECT_LT(doneWet, 0.2f * offDry);
}

TEST(BbdEnsemble, ToneIsClampedAndTiltsTheSpectrum)
{
    constexpr int kSamples = 9600;

    const auto render = [&](float tone, double frequencyHz)
    {
        BbdEnsemble ensemble;
        applyEngineSettings(ensemble);
        ensemble.setOrganEnsemble(false);
        ensemble.setTone(tone);
        ensemble.prepare(kBlockSize, 2, kSampleRate);
        // The tone is set again after `prepare`, so the value also reaches a prepared ensemble.
        ensemble.setTone(tone);
        return run(ensemble, kav41test::makeSine(frequencyHz, kSampleRate, kSamples, 0.2f), {});
    };

    // Out-of-range tones must render bit-for-bit like the nearest limit: −0.2 like 0, and 1.7 like
    // 1.
    const std::vector<std::pair<float, float>> clamped{{-0.2f, 0.0f}, {1.7f, 1.0f}};
    for (const auto& [outside, limit] : clamped)
        EXPECT_EQ(render(outside, 3000.0).left, render(limit, 3000.0).left) << outside;

    const auto level = [&](float tone, double frequencyHz)
    {
        const auto out = render(tone, frequencyHz);
        return kav41test::gainToDb(kav41test::toneAmplitude(out.left.data() + 4800, 4800, frequencyHz, kSampleRate));
    };

    // The treble cut of tone 0 is gone at tone 1, and the shelf lifts the top.
    const double tilt = (level(1.0f, 8000.0) - level(0.0f, 8000.0)) - (level(1.0f, 200.0) - level(0.0f, 200.0));
    EXPECT_GT(tilt, 18.0);
    EXPECT_LT(tilt, 40.0);
}

TEST(BbdEnsemble, InputLevelDrivesTheLinesButKeepsUnityGain)
{
    const auto organ = kav41test::makeSine(300.0, kSampleRate, 9600, 0.01f);
    const auto strings = kav41test::makeSine(450.0, kSampleRate, 9600, 0.01f);

    const auto render = [&](float inputLevel)
    {
        BbdEnsemble ensemble;
        applyEngineSettings(ensemble);
        // Strings stay on the dry path. The 0.01 amplitudes keep both tones small.
        ensemble.setStringsEnsemble(false);
        ensemble.setInputLevel(inputLevel);
        ensemble.prepare(kBlockSize, 2, kSampleRate);
        return run(ensemble, organ, strings);
    };

    const auto reference = render(kEngineInputLevel);
    const auto quieter = render(0.1f);

    for (const auto frequencyHz : {300.0, 450.0})
    {
        const double a = kav41test::toneAmplitude(reference.right.data() + 4800, 4800, frequencyHz, kSampleRate);
        const double b = kav41test::toneAmplitude(quieter.right.data() + 4800, 4800, frequencyHz, kSampleRate);
        EXPECT_GT(a, 1.0e-3);
        // Lowering the input level from the engine value to 0.1 must leave the right output within
        // 0.1% at both tones.
        EXPECT_NEAR(b / a, 1.0, 1.0e-3) << frequencyHz;
    }
}

TEST(BbdEnsemble, WritesOnlyTheOrganBlockLength)
{
    BbdEnsemble ensemble;
    applyEngineSettings(ensemble);
    ensemble.setNoiseLevel(1.0e-3f);
    ensemble.prepare(kBlockSize, 2, kSampleRate);

    // The output is twice the organ block's length. Each `process` call must write only the first
    // 256 samples.
    juce::AudioBuffer<float> organ(1, 256), strings(1, 256), output(2, 512);
    organ.clear();
    strings.clear();
    output.clear();
    // Values of 7 and −7 in the second half reveal any write past the organ length.
    for (int i = 256; i < 512; ++i)
    {
        output.setSample(0, i, 7.0f);
        output.setSample(1, i, -7.0f);
    }

    for (int block = 0; block < 4; ++block)
        ensemble.process(juce::dsp::AudioBlock<float>(organ), juce::dsp::AudioBlock<float>(strings),
                         juce::dsp::AudioBlock<float>(output));

    EXPECT_EQ(output.getSample(0, 300), 7.0f);
    EXPECT_EQ(output.getSample(1, 511), -7.0f);
    // Four blocks of 1024 samples exceed the lines' delay, so noise reaches the written half.
    EXPECT_GT(output.getMagnitude(0, 0, 256), 0.0f);
}

TEST(BbdEnsemble, ProcessingNeitherAllocatesNorLocks)
{
    BbdEnsemble ensemble;
    applyEngineSettings(ensemble);
    ensemble.setNoiseLevel(3.1622778e-05f);
    ensemble.prepare(kBlockSize, 2, kSampleRate);

    juce::AudioBuffer<float> organ(1, kBlockSize), strings(1, kBlockSize), output(2, kBlockSize);
    const auto organTone = kav41test::makeSine(261.6, kSampleRate, kBlockSize, 0.3f);
    const auto stringsTone = kav41test::makeSine(392.0, kSampleRate, kBlockSize, 0.3f);

    // Every `process` call, and each setter called inside this scope, must cause no allocation or
    // lock.
    kav41test::ScopedRealtimeCheck check;
    for (int block = 0; block < 24; ++block)
    {
        // Every glide at once: tone, pans, sends, mode, rate and noise.
        ensemble.setTone((float)(block % 5) * 0.25f);
        ensemble.setOrganPan(block % 2 == 0, (float)(block % 3) - 1.0f);
        ensemble.setStringsPan(false, 0.5f);
        ensemble.setOrganEnsemble(block % 4 < 2);
        ensemble.setStringsEnsemble(block % 6 < 3);
        ensemble.setMode(block % 8 < 4);
        ensemble.setRate(1.0f + 0.1f * (float)block);
        ensemble.setNoiseLevel(block % 2 == 0 ? 0.0f : 1.0e-4f);

        organ.copyFrom(0, 0, organTone.data(), kBlockSize);
        strings.copyFrom(0, 0, stringsTone.data(), kBlockSize);
        output.clear();
        // Every third block is 100 samples long, so short blocks with glides under way are also
        // checked.
        const auto length = (size_t)(block % 3 == 0 ? 100 : kBlockSize);
        ensemble.process(juce::dsp::AudioBlock<float>(organ).getSubBlock(0, length),
                         juce::dsp::AudioBlock<float>(strings).getSubBlock(0, length),
                         juce::dsp::AudioBlock<float>(output).getSubBlock(0, length));
    }
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
