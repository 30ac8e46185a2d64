/*
 * Exercises a per-channel LFO. One 400-sample cycle is rendered at 4 kHz for each waveform and
 * symmetry, and chosen samples are checked. Further tests check that each channel keeps its own
 * phase, that depth changes jump before reset and glide after it, and that block processing
 * reproduces the per-sample values without allocating or locking. renderCycle builds a fresh LFO
 * on every call, so no case shares phase or depth with another.
 */
#include "dsp/MultiChannelLfo.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Explicit instantiation compiles every member of the float and double versions, including members
// no test calls.
template class orvane::MultiChannelLfo<float>;
template class orvane::MultiChannelLfo<double>;

namespace
{
using Lfo = orvane::MultiChannelLfo<float>;

constexpr double kSampleRate = 4000.0;
// At 4 kHz a 10 Hz cycle spans 400 samples, so sample n sits at phase 2 pi n / 400: sample 100 is
// a quarter cycle and sample 200 is half.
constexpr int kCycleSamples = 400; // 10 Hz

std::vector<float> renderCycle(int waveform, float symmetry, int channel = 0, int channels = 1)
{
    Lfo lfo;
    lfo.prepare(kSampleRate, 512, channels);
    lfo.setFrequency((float)(kSampleRate / kCycleSamples));
    lfo.setWaveform(waveform);
    lfo.setSymmetry(symmetry);
    lfo.reset(0.0);

    std::vector<float> out((size_t)kCycleSamples);
    // getNextValue returns the value at the current phase and then advances, as the phase test
    // shows, so out[0] is the value at phase 0.
    for (auto& value : out)
        value = lfo.getNextValue(channel);
    return out;
}
} // namespace

TEST(MultiChannelLfo, WaveformsFollowTheSkewedCycle)
{
    struct Case
    {
        int waveform;
        float symmetry;
        int sample;
        float expected;
    };
    // Symmetry s moves the peak of waveforms 0 and 1 to sample 400 s. For example, 0.25 puts the
    // peak at 100, with zero crossings at 50 and 250. At 0.25, waveform 2 reads 0 at sample 100,
    // and waveform 3 is +1 at sample 50 and -1 at 150. The numbers 7 and -1 read 0 at the probed
    // samples.
    const std::vector<Case> cases{
        {0, 0.5f, 0, -1.0f},    {0, 0.5f, 100, 0.0f},  {0, 0.5f, 200, 1.0f},   {0, 0.5f, 300, 0.0f},
        {0, 0.25f, 50, 0.0f},   {0, 0.25f, 100, 1.0f}, {0, 0.25f, 250, 0.0f},  {0, 0.75f, 300, 1.0f},
        {1, 0.5f, 0, -1.0f},    {1, 0.5f, 100, 0.0f},  {1, 0.5f, 200, 1.0f},   {1, 0.5f, 300, 0.0f},
        {1, 0.25f, 50, 0.0f},   {1, 0.25f, 100, 1.0f}, {1, 0.25f, 250, 0.0f},  {2, 0.5f, 0, -1.0f},
        {2, 0.5f, 100, -0.5f},  {2, 0.5f, 300, 0.5f},  {2, 0.25f, 100, 0.0f},  {3, 0.5f, 50, 1.0f},
        {3, 0.5f, 250, -1.0f},  {3, 0.25f, 50, 1.0f},  {3, 0.25f, 150, -1.0f}, {7, 0.5f, 100, 0.0f},
        {-1, 0.25f, 200, 0.0f},
    };

    for (const auto& tc : cases)
    {
        const auto cycle = renderCycle(tc.waveform, tc.symmetry);
        EXPECT_NEAR(cycle[(size_t)tc.sample], tc.expected, 1.0e-4f)
            << "waveform " << tc.waveform << " symmetry " << tc.symmetry << " sample " << tc.sample;
    }
}

TEST(MultiChannelLfo, SymmetrySetsTheShareOfTheRisingHalf)
{
    for (float symmetry : {0.25f, 0.5f, 0.8f})
    {
        const auto sine = renderCycle(0, symmetry);
        // The peak must land within one sample of 400 s (320 for 0.8). No sample up to it may
        // fall, and no later sample may rise.
        const auto peak = std::max_element(sine.begin(), sine.end()) - sine.begin();
        EXPECT_NEAR((double)peak, symmetry * kCycleSamples, 1.0) << "symmetry " << symmetry;

        for (size_t i = 1; i < sine.size(); ++i)
        {
            if ((long)i <= peak)
                ASSERT_GE(sine[i], sine[i - 1]) << "rising half, symmetry " << symmetry << " sample " << i;
            else
                ASSERT_LE(sine[i], sine[i - 1]) << "falling half, symmetry " << symmetry << " sample " << i;
        }

        const auto square = renderCycle(3, symmetry);
        // Counting exact 1.0f values works only because the square's high level is exactly +1.
        const auto high = std::count(square.begin(), square.end(), 1.0f);
        EXPECT_NEAR((double)high, symmetry * kCycleSamples, 1.0) << "square, symmetry " << symmetry;
    }
}

TEST(MultiChannelLfo, ChannelsHaveTheirOwnPhase)
{
    Lfo lfo;
    lfo.prepare(kSampleRate, 512, 2);
    lfo.setFrequency(10.0f);
    lfo.reset(0.0);
    // Channel 1 starts half a cycle ahead and reads +1, while channel 0 at 2 pi reads the start
    // value -1. Stepping from 2 pi lands on 2 pi / 400, not on 2 pi plus a step.
    lfo.setPhase(juce::MathConstants<double>::pi, 1);
    lfo.setPhase(10.0, 0); // limited to one cycle

    EXPECT_DOUBLE_EQ(lfo.getPhase(0), juce::MathConstants<double>::twoPi);
    EXPECT_NEAR(lfo.getNextValue(1), 1.0f, 1.0e-6f);
    EXPECT_NEAR(lfo.getNextValue(0), -1.0f, 1.0e-6f);
    EXPECT_NEAR(lfo.getPhase(0), juce::MathConstants<double>::twoPi / kCycleSamples, 1.0e-12)
        << "a phase of 2 pi wraps on the next step";
}

TEST(MultiChannelLfo, DepthJumpsBeforeResetAndGlidesAfter)
{
    Lfo lfo;
    lfo.prepare(kSampleRate, 512, 2);
    // A frequency of 0 holds every phase at 0, where waveform 3 reads +1, so each output equals
    // that channel's current depth.
    lfo.setFrequency(0.0f);
    lfo.setWaveform(3); // constant +1 at phase 0

    lfo.setDepth(0.5f);
    EXPECT_EQ(lfo.getNextValue(0), 0.5f);
    EXPECT_EQ(lfo.getDepth(), 0.5f);

    lfo.reset(0.0);
    lfo.setDepth(1.0f);
    // 0.05 s at 4 kHz is 200 steps. Step i reads 0.5 + 0.5 i / 200, which is 0.5025 on the first
    // step, and step 200 lands exactly on 1.0.
    const int glideSamples = (int)std::floor(0.05 * kSampleRate);
    for (int i = 1; i <= glideSamples; ++i)
        ASSERT_NEAR(lfo.getNextValue(1), 0.5f + 0.5f * (float)i / (float)glideSamples, 1.0e-4f) << "step " << i;
    EXPECT_EQ(lfo.getNextValue(1), 1.0f);
    // Channel 0 has not been read since the glide began, so this first read is step 1 of its own
    // ramp.
    EXPECT_NEAR(lfo.getNextValue(0), 0.5f + 0.5f / (float)glideSamples, 1.0e-6f) << "channel 0 glides on its own";

    // Same channel count: the running glide and the phases survive.
    lfo.prepare(kSampleRate, 512, 2);
    // The value is still between step 1 and 1.0, so a prepare with the same channel count neither
    // restarted nor finished the glide.
    EXPECT_GT(lfo.getNextValue(0), 0.5f + 0.5f / (float)glideSamples);
    EXPECT_LT(lfo.getNextValue(0), 1.0f);

    // Another channel count: every depth jumps to the last one set and stops gliding.
    lfo.setDepth(0.25f);
    lfo.prepare(kSampleRate, 512, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(lfo.getNextValue(c), 0.25f) << "channel " << c;
}

TEST(MultiChannelLfo, BlockProcessMatchesPerSampleValues)
{
    // The block's sine takes its cosine four lanes wide: equal to float rounding; other shapes exactly.
    struct Case
    {
        int waveform;
        float symmetry, tolerance;
    };
    for (const auto& c : {Case{Lfo::triangle, 0.3f, 0.0f}, Case{Lfo::sine, 0.3f, 1.0e-7f},
                          Case{Lfo::sine, 0.5f, 1.0e-7f}, Case{Lfo::saw, 0.5f, 0.0f}})
    {
        // Both LFOs are set up alike. reference renders a block and perSample is read one value at
        // a time, so channel 1's offset phase is compared too.
        Lfo perSample, reference;
        for (auto* lfo : {&perSample, &reference})
        {
            lfo->prepare(48000.0, 512, 2);
            lfo->setFrequency(93.0f);
            lfo->setWaveform(c.waveform);
            lfo->setSymmetry(c.symmetry);
            lfo->reset(0.5);
            lfo->setPhase(2.0, 1);
            lfo->setDepth(0.7f);
        }

        // 1001 is not a multiple of four, so a four-wide path cannot cover the block in whole
        // groups.
        juce::AudioBuffer<float> buffer(2, 1001);
        {
            // Counts heap allocations and lock calls inside this scope; the block path must make
            // none.
            kav41test::ScopedRealtimeCheck check;
            reference.process(juce::dsp::AudioBlock<float>(buffer));
            EXPECT_EQ(check.allocations(), 0);
            EXPECT_EQ(check.locks(), 0);
        }
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR(buffer.getSample(channel, i), perSample.getNextValue(channel), c.tolerance)
                    << "waveform " << c.waveform << ", channel " << channel << ", sample " << i;
    }

    Lfo perBlock;
    perBlock.prepare(48000.0, 512, 2);
    perBlock.setDepth(0.7f);
    juce::AudioBuffer<float> buffer(2, 256);

    // An unknown waveform keeps the block's content but still applies the depth.
    perBlock.setWaveform(9);
    perBlock.reset(1.0); // ends the depth glide at 0.7
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 2.0f, 256);
    const double phaseBefore = perBlock.getPhase(0);
    // Only channel 0 is processed. Its content of 2.0 is scaled by the depth 0.7 to 1.4, and its
    // phase does not move.
    perBlock.process(juce::dsp::AudioBlock<float>(buffer).getSingleChannelBlock(0));
    EXPECT_NEAR(buffer.getSample(0, 255), 1.4f, 1.0e-6f);
    EXPECT_EQ(perBlock.getPhase(0), phaseBefore);
}
