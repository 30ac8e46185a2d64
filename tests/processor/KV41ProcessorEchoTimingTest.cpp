// When the echoes of a freshly loaded instrument arrive: short notes through the echo alone (mix at its top, no
// feedback), each echo's onset against the same note rendered dry. Every test prints the delays it measured.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/OfflineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using kav41test::ProcessorTest;
using kav41test::TimedMidi;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNote = 72;
constexpr double kNoteSeconds = 0.04;
constexpr double kNoteSpacing = 0.3; // every echo has ended before the next one starts

// Six instances whose random sources start far apart (neighbouring seeds start the same).
const juce::int64 kSeeds[] = {11, 1000003, 77777777, 123456789, 987654321, 2147483647};

int at(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

struct EchoSetting
{
    const char* what;
    bool sync;
    float rate;
    double lawSeconds;
};

// 1/8 at 120 bpm (the host gives no tempo: 120), and a free rate of 0.8 (1 - 0.999 x 0.8 s).
const EchoSetting kSettings[] = {{"1/8 at 120 bpm", true, 0.5f, 0.25}, {"free rate 0.8", false, 0.8f, 0.2008}};

// The first sample from `from` on (before `to`) at which the signal's 2 ms peak envelope reaches half its largest value
// in that span.
int onset(const juce::AudioBuffer<float>& render, int from, int to)
{
    to = std::min(to, render.getNumSamples());
    const int span = at(0.002);
    std::vector<float> envelope;
    for (int i = from; i < to; ++i)
    {
        float peak = 0.0f;
        for (int j = std::max(from, i - span); j <= i; ++j)
            peak = std::max(peak, std::abs(render.getSample(0, j)));
        envelope.push_back(peak);
    }
    const float largest = *std::max_element(envelope.begin(), envelope.end());
    const auto first =
        std::find_if(envelope.begin(), envelope.end(), [largest](float e) { return e >= 0.5f * largest; });
    return from + static_cast<int>(first - envelope.begin());
}

class KV41ProcessorEchoTiming : public ProcessorTest
{
protected:
    void SetUp() override { withoutNoise(); }

    // A fresh instance with the echo set up; `during` may change parameters before each block (block start given).
    juce::AudioBuffer<float> render(const EchoSetting& setting, juce::int64 seed, bool echo,
                                    const std::vector<double>& notes, double seconds,
                                    const std::function<void(KV41Processor&, int)>& during = {})
    {
        KV41Processor processor;
        processor.setRandomSeeds(seed);
        set(processor, "Echo Enable", echo ? 1.0f : 0.0f);
        set(processor, "Echo Mix", 1.0f);
        set(processor, "Echo Feedback", 0.0f);
        set(processor, "Echo Sync", setting.sync ? 1.0f : 0.0f);
        set(processor, "Echo Rate", setting.rate);
        prepare(processor, kRate, kBlock);

        std::vector<TimedMidi> events;
        for (const double t : notes)
        {
            events.push_back(kav41test::noteOnAt(at(t), kNote));
            events.push_back(kav41test::noteOffAt(at(t + kNoteSeconds), kNote));
        }

        int blockStart = 0;
        return kav41test::renderOffline(1, at(seconds), kBlock, events,
                                        [&](juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                                        {
                                            if (during)
                                                during(processor, blockStart);
                                            juce::AudioBuffer<float> stereo(2, block.getNumSamples());
                                            processor.processBlock(stereo, midi);
                                            block.copyFrom(0, 0, stereo, 0, 0, block.getNumSamples());
                                            blockStart += block.getNumSamples();
                                        });
    }

    // The delay of each note's echo in seconds: its onset in the echo render against the note's onset dry.
    static std::vector<double> echoDelays(const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet,
                                          const std::vector<double>& notes, double expectedSeconds)
    {
        std::vector<double> delays;
        for (const double t : notes)
        {
            const int note = onset(dry, at(t), at(t + kNoteSpacing / 2));
            const int echo =
                onset(wet, at(t + expectedSeconds - kNoteSpacing / 3), at(t + expectedSeconds + kNoteSpacing / 3));
            delays.push_back(static_cast<double>(echo - note) / kRate);
        }
        return delays;
    }
};
} // namespace

TEST_F(KV41ProcessorEchoTiming, EveryEchoOfAFreshInstanceArrivesOnTime)
{
    // Notes from the first block on, over the first 1.5 s, in six fresh instances per setting: every echo lands within
    // 1 % of the law's delay (the wow adds at most 0.8 ms).
    const std::vector<double> notes{0.0, 0.3, 0.6, 0.9, 1.2};

    for (const auto& setting : kSettings)
    {
        for (const juce::int64 seed : kSeeds)
        {
            const auto dry = render(setting, seed, false, notes, 1.5);
            const auto wet = render(setting, seed, true, notes, 1.5);
            const auto delays = echoDelays(dry, wet, notes, setting.lawSeconds);

            std::printf("  %s, seed %lld: echoes after", setting.what, static_cast<long long>(seed));
            for (const double d : delays)
                std::printf(" %.1f", 1000.0 * d);
            std::printf(" ms (law %.1f ms)\n", 1000.0 * setting.lawSeconds);

            for (size_t n = 0; n < notes.size(); ++n)
                EXPECT_NEAR(delays[n], setting.lawSeconds, 0.01 * setting.lawSeconds)
                    << setting.what << ", seed " << seed << ", note at " << notes[n] << " s";
        }
    }
}

TEST_F(KV41ProcessorEchoTiming, ALaterChangeOfTheDelayStillGlides)
{
    // Free rate 0.8 (200.8 ms), then 0.7 (300.7 ms) from 1.6 s: an echo 0.1 s after the change arrives between the two
    // delays, far from both, and echoes 2 s later arrive at the new delay.
    const auto& setting = kSettings[1];
    constexpr double kChangeAt = 1.6, kNewLaw = 0.3007;
    const std::vector<double> before{0.0, 1.2}, gliding{kChangeAt + 0.1}, settled{kChangeAt + 2.0, kChangeAt + 2.3};
    std::vector<double> notes = before;
    notes.insert(notes.end(), gliding.begin(), gliding.end());
    notes.insert(notes.end(), settled.begin(), settled.end());

    auto change = [this](KV41Processor& processor, int blockStart)
    {
        if (blockStart == at(kChangeAt) / kBlock * kBlock)
            set(processor, "Echo Rate", 0.7f);
    };
    const auto dry = render(setting, kSeeds[0], false, notes, kChangeAt + 2.7, change);
    const auto wet = render(setting, kSeeds[0], true, notes, kChangeAt + 2.7, change);

    const auto first = echoDelays(dry, wet, before, setting.lawSeconds);
    const auto glide = echoDelays(dry, wet, gliding, 0.25)[0];
    const auto last = echoDelays(dry, wet, settled, kNewLaw);
    std::printf("  before the change %.1f, %.1f ms; 0.1 s after it %.1f ms; 2 s after it %.1f, %.1f ms\n",
                1000.0 * first[0], 1000.0 * first[1], 1000.0 * glide, 1000.0 * last[0], 1000.0 * last[1]);

    for (const double d : first)
        EXPECT_NEAR(d, setting.lawSeconds, 0.01 * setting.lawSeconds);
    EXPECT_GT(glide, 1.05 * setting.lawSeconds);
    EXPECT_LT(glide, 0.95 * kNewLaw);
    for (const double d : last)
        EXPECT_NEAR(d, kNewLaw, 0.01 * kNewLaw);
}
