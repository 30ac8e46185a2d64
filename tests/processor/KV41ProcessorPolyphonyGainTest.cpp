// The polyphony gain as a player hears it when keys are let go: keys still held and keys struck next sound at the
// level of the keys now held, and released tails neither swell nor linger, whatever the number of keys let go.
// Every test prints its figures (dB against the same keys played alone, rises, decay times).

#include "processor/KV41ProcessorTestSupport.h"
#include "support/OfflineRender.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
using kav41test::ProcessorTest;
using kav41test::TimedMidi;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr juce::int64 kSeed = 7;
constexpr int kSustainPedal = 64;
const std::vector<int> kTriad{60, 64, 67};

int at(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

struct Patch
{
    float release = -1.0f; // "Release"; below 0 the default
    bool ensembles = false;
};

// `count` keys from 36 upwards, among them `kept`.
std::vector<int> cluster(int count, const std::vector<int>& kept)
{
    std::vector<int> keys = kept;
    for (int key = 36; static_cast<int>(keys.size()) < count; ++key)
        if (std::find(kept.begin(), kept.end(), key) == kept.end())
            keys.push_back(key);
    return keys;
}

std::vector<int> without(const std::vector<int>& keys, const std::vector<int>& removed)
{
    std::vector<int> rest;
    for (int key : keys)
        if (std::find(removed.begin(), removed.end(), key) == removed.end())
            rest.push_back(key);
    return rest;
}

void strike(std::vector<TimedMidi>& events, const std::vector<int>& keys, double seconds)
{
    for (int key : keys)
        events.push_back(kav41test::noteOnAt(at(seconds), key));
}

void lift(std::vector<TimedMidi>& events, const std::vector<int>& keys, double seconds)
{
    for (int key : keys)
        events.push_back(kav41test::noteOffAt(at(seconds), key));
}

void pedal(std::vector<TimedMidi>& events, bool down, double seconds)
{
    events.push_back(kav41test::controllerAt(at(seconds), kSustainPedal, down ? 127 : 0));
}

// 28 keys from 36 up, one every 60 ms and each let go after 30 ms under the pedal; the pedal goes up 1 s after the
// last key (unless `lifted` is false). Returns the time of the pedal lift.
double pedalledArpeggio(std::vector<TimedMidi>& events, bool lifted = true)
{
    constexpr int kKeys = 28;
    constexpr double kEvery = 0.06;
    pedal(events, true, 0.0);
    for (int k = 0; k < kKeys; ++k)
    {
        strike(events, {36 + k}, k * kEvery);
        lift(events, {36 + k}, k * kEvery + kEvery / 2);
    }
    const double liftAt = kKeys * kEvery + 1.0;
    if (lifted)
        pedal(events, false, liftAt);
    return liftAt;
}

// The level of a release against the same keys kept down (in 50 ms windows, every 5 ms from `from`), in dB: most of
// the keys' own beating cancels, what is left is the tails' decay and anything the gain does to them. Ends where the
// tails have fallen 40 dB.
std::vector<double> tailLevelsDb(const juce::AudioBuffer<float>& released, const juce::AudioBuffer<float>& kept,
                                 int from)
{
    const int window = at(0.05), hop = at(0.005);
    const auto tails = kav41test::windowLevelsDb(released, from, released.getNumSamples(), window, hop);
    const auto held = kav41test::windowLevelsDb(kept, from, kept.getNumSamples(), window, hop);
    std::vector<double> levels;
    for (size_t i = 0; i < tails.size() && i < held.size() && (levels.empty() || levels.back() > -40.0); ++i)
        levels.push_back(tails[i] - held[i]);
    return levels;
}

double largestRiseDb(const std::vector<double>& tailLevels)
{
    return kav41test::largestRiseDb(tailLevels, at(0.05) / at(0.005));
}

// Seconds until the tail levels first reach -20 dB.
double timeToFall20Db(const std::vector<double>& tailLevels)
{
    const auto fallen = std::find_if(tailLevels.begin(), tailLevels.end(), [](double l) { return l <= -20.0; });
    if (fallen == tailLevels.end())
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(fallen - tailLevels.begin()) * 0.005;
}

class KV41ProcessorPolyphonyGain : public ProcessorTest
{
protected:
    void SetUp() override { withoutNoise(); }

    juce::AudioBuffer<float> render(const Patch& patch, const std::vector<TimedMidi>& events, double seconds)
    {
        KV41Processor processor;
        processor.setRandomSeeds(kSeed);
        if (patch.release >= 0.0f)
            set(processor, "Release", patch.release);
        if (patch.ensembles)
        {
            set(processor, "Organ Ensemble", 1.0f);
            set(processor, "Strings Ensemble", 1.0f);
        }
        prepare(processor, kRate, kBlock);
        return kav41test::renderOffline(2, at(seconds), kBlock, events,
                                        [&processor](juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                                        { processor.processBlock(block, midi); });
    }
};
} // namespace

TEST_F(KV41ProcessorPolyphonyGain, KeysStillHeldAfterALiftSoundAsTheyDoAlone)
{
    // A cluster held for 1 s, then all but a triad let go (by hand, or by the pedal that held them); the triad is held
    // on for 2 s. Its level against the triad played alone: 50 ms after the lift, and over the rest of its hold.
    struct Case
    {
        int keys;
        bool pedalled;
    };
    const Case cases[] = {{28, false}, {28, true}, {24, false}, {40, false}, {10, false}, {4, false}};
    constexpr double kStrike = 0.1, kLift = 1.1, kEnd = 3.1;

    std::vector<TimedMidi> alone;
    strike(alone, kTriad, kStrike);
    lift(alone, kTriad, kEnd);
    const auto triadAlone = render({}, alone, kEnd);

    for (const auto& c : cases)
    {
        const auto keys = cluster(c.keys, kTriad);
        const auto others = without(keys, kTriad);
        std::vector<TimedMidi> events;
        if (c.pedalled)
            pedal(events, true, 0.0);
        strike(events, keys, kStrike);
        lift(events, others, c.pedalled ? kStrike + 0.1 : kLift);
        if (c.pedalled)
            pedal(events, false, kLift);
        lift(events, kTriad, kEnd);
        const auto output = render({}, events, kEnd);

        auto difference = [&](double from, double seconds) {
            return kav41test::levelDb(output, at(from), at(seconds)) -
                   kav41test::levelDb(triadAlone, at(from), at(seconds));
        };
        const double early = difference(kLift + 0.05, 0.05);
        const double held = difference(kLift + 0.2, kEnd - kLift - 0.25);
        std::printf("  %2d keys%s, all but the triad lifted: triad %+.2f dB after 50 ms, %+.2f dB while held\n", c.keys,
                    c.pedalled ? " (pedal)" : "", early, held);

        EXPECT_NEAR(early, 0.0, 1.0) << c.keys << " keys";
        EXPECT_NEAR(held, 0.0, 0.5) << c.keys << " keys";
    }
}

TEST_F(KV41ProcessorPolyphonyGain, AChordStruckAfterAPedalLiftSoundsAsItDoesAlone)
{
    // The pedalled 28-key arpeggio, then a triad struck some time after the pedal lift and held for 3 s. Its level in
    // 50 ms windows from 50 ms after the strike, against the triad alone struck at the same time.
    for (const double delay : {0.01, 0.05, 0.2, 1.0})
    {
        std::vector<TimedMidi> events;
        const double strikeAt = pedalledArpeggio(events) + delay;
        const double end = strikeAt + 3.0;
        strike(events, kTriad, strikeAt);
        lift(events, kTriad, end);
        const auto output = render({}, events, end);

        std::vector<TimedMidi> alone;
        strike(alone, kTriad, strikeAt);
        lift(alone, kTriad, end);
        const auto triadAlone = render({}, alone, end);

        double worst = 0.0, sum = 0.0;
        int windows = 0;
        for (double from = strikeAt + 0.05; from + 0.05 <= end; from += 0.05, ++windows)
        {
            const double d =
                kav41test::levelDb(output, at(from), at(0.05)) - kav41test::levelDb(triadAlone, at(from), at(0.05));
            sum += d;
            if (std::abs(d) > std::abs(worst))
                worst = d;
        }
        std::printf("  triad %.2f s after the pedal lift: %+.2f dB on average, worst 50 ms window %+.2f dB\n", delay,
                    sum / windows, worst);

        EXPECT_NEAR(worst, 0.0, 1.0) << delay << " s after the lift";
    }
}

TEST_F(KV41ProcessorPolyphonyGain, ReleasedTailsDecayAtTheirOwnRate)
{
    // "Release" at 0.6: a triad, or 28 keys around it, held for 1 s and let go together. The time the sound takes to
    // fall 20 dB must not depend on how many keys were let go.
    constexpr double kLift = 1.1;
    for (const bool ensembles : {false, true})
    {
        double seconds[2] = {};
        int index = 0;
        for (const int count : {3, 28})
        {
            const auto keys = cluster(count, kTriad);
            std::vector<TimedMidi> kept;
            strike(kept, keys, 0.1);
            auto released = kept;
            lift(released, keys, kLift);
            const Patch patch{0.6f, ensembles};
            seconds[index++] = timeToFall20Db(
                tailLevelsDb(render(patch, released, kLift + 6.0), render(patch, kept, kLift + 6.0), at(kLift)));
        }
        const double ratio = seconds[1] / seconds[0];
        std::printf("  Release 0.6%s: -20 dB after %.2f s (3 keys let go) and %.2f s (28 keys), ratio %.2f\n",
                    ensembles ? ", ensembles on" : "", seconds[0], seconds[1], ratio);

        EXPECT_LE(ratio, 1.3) << (ensembles ? "ensembles on" : "ensembles off");
        EXPECT_GE(ratio, 1.0 / 1.3) << (ensembles ? "ensembles on" : "ensembles off");
    }
}

TEST_F(KV41ProcessorPolyphonyGain, ReleasedTailsNeverSwell)
{
    // Once nothing is held any more, the tails never rise by more than 1 dB over 50 ms while they die away.
    enum class Play
    {
        pedalledArpeggio,
        clusterLetGo,
        tailThroughALaterCluster
    };
    struct Case
    {
        const char* what;
        Play play;
        Patch patch;
    };
    const Case cases[] = {
        {"pedalled arpeggio, pedal lifted", Play::pedalledArpeggio, {}},
        {"pedalled arpeggio, Release 0.6", Play::pedalledArpeggio, {0.6f, false}},
        {"pedalled arpeggio, ensembles on", Play::pedalledArpeggio, {-1.0f, true}},
        {"pedalled arpeggio, Release 0.6, ensembles on", Play::pedalledArpeggio, {0.6f, true}},
        {"28-key cluster let go", Play::clusterLetGo, {}},
        {"28-key cluster let go, Release 0.6", Play::clusterLetGo, {0.6f, false}},
        {"28-key cluster let go, Release 0.6, ensembles on", Play::clusterLetGo, {0.6f, true}},
        {"a tail through a later 27-key cluster, Release 0.6", Play::tailThroughALaterCluster, {0.6f, false}},
        {"a tail through a later 27-key cluster, Release 0.6, ensembles on",
         Play::tailThroughALaterCluster,
         {0.6f, true}},
    };

    for (const auto& c : cases)
    {
        // The same playing with the last keys kept down (or the pedal kept down) is the measure's reference.
        std::vector<TimedMidi> released, kept;
        double lastRelease = 0.0;
        const auto keys = cluster(28, {});

        switch (c.play)
        {
            case Play::pedalledArpeggio:
                lastRelease = pedalledArpeggio(released);
                pedalledArpeggio(kept, false);
                break;
            case Play::clusterLetGo:
                strike(kept, keys, 0.1);
                released = kept;
                lastRelease = 1.1;
                lift(released, keys, lastRelease);
                break;
            case Play::tailThroughALaterCluster:
                strike(kept, {keys[0]}, 0.1);
                lift(kept, {keys[0]}, 0.6);
                strike(kept, without(keys, {keys[0]}), 0.7);
                released = kept;
                lastRelease = 1.2;
                lift(released, without(keys, {keys[0]}), lastRelease);
                break;
        }

        const double seconds = lastRelease + 4.0;
        const auto tails =
            tailLevelsDb(render(c.patch, released, seconds), render(c.patch, kept, seconds), at(lastRelease - 0.05));
        const double rise = largestRiseDb(tails);
        std::printf("  %s: largest 50 ms rise %+.2f dB\n", c.what, rise);

        EXPECT_LE(rise, 1.0) << c.what;
    }
}
