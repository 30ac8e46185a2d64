// Large lifts in loud registrations, as a player hears them: the tails of the keys let go never rise, neither in the
// whole output nor below 110 Hz (only the released keys sound there), whether every key is let go or high keys are
// kept; a 28-key release lasts about as long as one key's; keys kept down come back to the level they have alone.
// Every case prints its figures.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/OfflineRender.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using kav41test::ProcessorTest;
using kav41test::TimedMidi;

constexpr juce::int64 kSeed = 7;
constexpr int kSustainPedal = 64;
constexpr int kSilentVelocity = 1;
constexpr double kStrikeSeconds = 0.1, kLiftSeconds = 1.1;
// Only the released keys sound in this band: the kept keys lie above it (a drive turns their octaves into a steady
// offset below it, which the band leaves out).
constexpr double kLowBandFromHz = 20.0, kLowBandToHz = 110.0;
constexpr double kTailWindowSeconds = 0.01, kTailHopSeconds = 0.005;
constexpr double kPeriodWindowSeconds = 0.016; // one period of key 36 fits
constexpr double kLevelWindowSeconds = 0.05;   // long enough to span the lowest keys' periods
constexpr double kBeforeLiftSeconds = 0.1;
constexpr double kTailFloorDb = -40.0;
constexpr double kSwellFloorDb = -20.0;

const std::vector<int> kHighKeys{72, 84, 96};
constexpr int kFirstKeyAboveTheBand = 97;

using Settings = std::vector<std::pair<const char*, float>>;

const Settings kOrganFull{{"Organ 8", 1.0f}, {"Organ 4", 1.0f}, {"Organ 2", 1.0f},
                          {"Organ 1", 1.0f}, {"Organ I", 1.0f}, {"Organ II", 1.0f}};
const Settings kStringsFull{{"Strings 8", 1.0f}, {"Strings 4", 1.0f}, {"Strings Volume", 1.0f}};
const Settings kEnsembles{{"Organ Ensemble", 1.0f}, {"Strings Ensemble", 1.0f}};
const Settings kDrive{{"Drive Enable", 1.0f}, {"Drive Amount", 1.0f}};
const Settings kLongRelease{{"Release", 0.6f}};
const Settings kLoud{{"Organ Volume", 1.0f}, {"Volume", 1.0f}};

Settings joined(std::initializer_list<Settings> parts)
{
    Settings all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Registration
{
    const char* name;
    Settings settings;
    double tailSeconds; // how long the renders go on after the lift
    // The kept keys, 33 dB louder once the others are let go, overdrive what follows the generator (the drive, the
    // ensembles' clippers and the strings' saturation at full volume): the tails are ducked under them and their
    // products with the tails land below 110 Hz, so that band of a partial lift is not the tails' alone there.
    bool keptKeysOverdrive = false;
};

const Registration kDefault{"default", {}, 1.0};
const Registration kOrgan{"organ full", kOrganFull, 1.0};
const Registration kStrings{"strings 8' and 4' full", kStringsFull, 1.0};
const Settings kOrgan8Only{
    {"Organ 8", 1.0f}, {"Organ 4", 0.0f}, {"Organ 2", 0.0f}, {"Organ 1", 0.0f}, {"Strings 8", 0.0f}};
const Registration kOrgan8{"organ 8' only", kOrgan8Only, 1.0};
const Registration kOrgan8LongRelease{"organ 8' only, Release 0.6", joined({kOrgan8Only, kLongRelease}), 3.0};
const Registration kOrganAlone{"organ full, strings off", joined({kOrganFull, {{"Strings 8", 0.0f}}}), 1.0};
const Registration kEnsemblesOn{"ensembles on", kEnsembles, 1.0};
const Registration kOrganEnsembles{"organ full, ensembles on", joined({kOrganFull, kEnsembles}), 1.0};
const Registration kDriveOn{"drive on", kDrive, 1.0};
const Registration kReleaseEnsembles{"Release 0.6, ensembles on", joined({kLongRelease, kEnsembles}), 3.0};
const Registration kEverything{"everything loud",
                               joined({kOrganFull, kStringsFull, kEnsembles, kDrive, kLongRelease, kLoud}), 3.0, true};

std::vector<int> keysFrom(int first, int count)
{
    std::vector<int> keys;
    for (int k = 0; k < count; ++k)
        keys.push_back(first + k);
    return keys;
}

std::vector<int> plus(std::vector<int> keys, const std::vector<int>& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

class KV41ProcessorReleaseTails : public ProcessorTest
{
protected:
    void SetUp() override { withoutNoise(); }

    struct Take
    {
        const Registration& registration;
        double rate;
        int block;

        int at(double seconds) const { return static_cast<int>(std::lround(seconds * rate)); }
        int end() const { return at(kLiftSeconds + registration.tailSeconds); }
    };

    juce::AudioBuffer<float> render(const Take& take, const std::vector<TimedMidi>& events, const Settings& more = {})
    {
        KV41Processor processor;
        processor.setRandomSeeds(kSeed);
        for (const auto& [name, value] : joined({take.registration.settings, more}))
            set(processor, name, value);
        prepare(processor, take.rate, take.block);
        return kav41test::renderOffline(2, take.end(), take.block, events,
                                        [&processor](juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                                        { processor.processBlock(block, midi); });
    }

    // `held` struck together, `lifted` of them let go together at the lift.
    juce::AudioBuffer<float> renderLift(const Take& take, const std::vector<int>& held, const std::vector<int>& lifted)
    {
        std::vector<TimedMidi> events;
        for (int key : held)
            events.push_back(kav41test::noteOnAt(take.at(kStrikeSeconds), key));
        for (int key : lifted)
            events.push_back(kav41test::noteOffAt(take.at(kLiftSeconds), key));
        return render(take, events);
    }

    // The same lift with `silent` keys as well, struck with the others and, when `liftSilent`, let go with them. They
    // are held keys like any other, so they set the gain, but sound 80 dB below the rest: struck at the softest
    // velocity under a full velocity response, in which the others, struck at 100, are as loud as without it. So they
    // add nothing that could mix with the tails in what follows the generator.
    juce::AudioBuffer<float> renderLiftWithSilentKeys(const Take& take, const std::vector<int>& held,
                                                      const std::vector<int>& lifted, const std::vector<int>& silent,
                                                      bool liftSilent)
    {
        std::vector<TimedMidi> events;
        for (int key : held)
            events.push_back(kav41test::noteOnAt(take.at(kStrikeSeconds), key));
        for (int key : silent)
            events.push_back(kav41test::noteOnAt(take.at(kStrikeSeconds), key, kSilentVelocity));
        for (int key : lifted)
            events.push_back(kav41test::noteOffAt(take.at(kLiftSeconds), key));
        if (liftSilent)
            for (int key : silent)
                events.push_back(kav41test::noteOffAt(take.at(kLiftSeconds), key));
        return render(take, events, {{"Velocity", 1.0f}});
    }

    // The same lift with as many silent keys above the band held through it, so the count of held keys, and with it
    // their gain, stays where it was.
    juce::AudioBuffer<float> renderLiftWithoutGainChange(const Take& take, const std::vector<int>& held,
                                                         const std::vector<int>& lifted)
    {
        return renderLiftWithSilentKeys(take, held, lifted,
                                        keysFrom(kFirstKeyAboveTheBand, static_cast<int>(lifted.size())), false);
    }

    // 28 keys from 36 up under the pedal, one every 60 ms, each let go after 30 ms; the high keys held from the
    // start; the pedal lifted at the lift.
    juce::AudioBuffer<float> renderPedalledArpeggio(const Take& take)
    {
        std::vector<TimedMidi> events;
        events.push_back(kav41test::controllerAt(0, kSustainPedal, 127));
        for (int key : kHighKeys)
            events.push_back(kav41test::noteOnAt(0, key));
        for (int k = 0; k < 28; ++k)
        {
            events.push_back(kav41test::noteOnAt(take.at(0.06 * k), 36 + k));
            events.push_back(kav41test::noteOffAt(take.at(0.06 * k + 0.03), 36 + k));
        }
        events.push_back(kav41test::controllerAt(take.at(kLiftSeconds), kSustainPedal, 0));
        return render(take, events);
    }

    static juce::AudioBuffer<float> lowBand(const Take& take, const juce::AudioBuffer<float>& output)
    {
        return kav41test::highPassed(kav41test::lowPassed(output, kLowBandToHz, take.rate), kLowBandFromHz, take.rate);
    }

    // Levels in windows of `window` seconds every 5 ms after the lift, in dB against the loudest window of the same
    // length in the 100 ms before it, until they fall below the floor.
    static std::vector<double> tailLevels(const Take& take, const juce::AudioBuffer<float>& output,
                                          double window = kTailWindowSeconds)
    {
        const int lift = take.at(kLiftSeconds), length = take.at(window), hop = take.at(kTailHopSeconds);
        const auto before = kav41test::windowLevelsDb(output, lift - take.at(kBeforeLiftSeconds), lift, length, hop);
        const double loudest = *std::max_element(before.begin(), before.end());
        std::vector<double> levels;
        for (double level : kav41test::windowLevelsDb(output, lift, output.getNumSamples(), length, hop))
        {
            levels.push_back(level - loudest);
            if (levels.back() < kTailFloorDb)
                break;
        }
        return levels;
    }

    // The largest peak in a window of one low period, every 5 ms over the 500 ms after the lift, against the peak in
    // the window just before it.
    static double peakSwing(const Take& take, const juce::AudioBuffer<float>& output)
    {
        const int lift = take.at(kLiftSeconds), window = take.at(kPeriodWindowSeconds), hop = take.at(kTailHopSeconds);
        float after = 0.0f;
        for (int from = lift; from < lift + take.at(0.5); from += hop)
            after = std::max(after, output.getMagnitude(from, window));
        return after / output.getMagnitude(lift - window, window);
    }

    // The highest tail level against the level before the lift.
    static double tailRiseDb(const std::vector<double>& levels)
    {
        return *std::max_element(levels.begin(), levels.end());
    }

    // The largest rise from one window of the tail to a later one, while the tail is within 20 dB of its level
    // before the lift (further down the keys' own beating takes over).
    static double tailSwellDb(const std::vector<double>& levels)
    {
        const auto end = std::find_if(levels.begin(), levels.end(), [](double l) { return l < kSwellFloorDb; });
        return kav41test::largestRiseDb({levels.begin(), end}, static_cast<int>(levels.size()));
    }

    // Seconds from the lift until the tail first lies 20 dB below the level before it.
    static double secondsTo20DbDown(const std::vector<double>& levels)
    {
        const auto fallen = std::find_if(levels.begin(), levels.end(), [](double l) { return l <= -20.0; });
        if (fallen == levels.end())
            return std::numeric_limits<double>::infinity();
        return static_cast<double>(fallen - levels.begin()) * kTailHopSeconds;
    }

    // The largest difference, in 50 ms windows from 50 ms after the lift to the end, between a render and the kept
    // keys played alone.
    static double keptLevelErrorDb(const Take& take, const juce::AudioBuffer<float>& output,
                                   const juce::AudioBuffer<float>& alone)
    {
        const int window = take.at(kLevelWindowSeconds);
        double worst = 0.0;
        for (int from = take.at(kLiftSeconds + kLevelWindowSeconds); from + window <= take.end(); from += window)
        {
            const double d = kav41test::levelDb(output, from, window) - kav41test::levelDb(alone, from, window);
            if (std::abs(d) > std::abs(worst))
                worst = d;
        }
        return worst;
    }

    struct Figures
    {
        double riseAllLifted, swellAllLifted, riseLowBandAllLifted, swellLowBandAllLifted,
            swellLowBandAllLiftedUnchanged, riseLowBandPartial, swellLowBandPartial, riseLowBandUnchanged,
            swellLowBandUnchanged, riseLowBandPedal, releaseRatio, keptError;
    };

    Figures measure(const Take& take)
    {
        const auto allKeys = keysFrom(36, 28);
        const auto lowKeys = keysFrom(36, 25);

        const auto allLifted = renderLift(take, allKeys, allKeys);
        const auto allLiftedUnchanged = renderLiftWithoutGainChange(take, allKeys, allKeys);
        const auto partial = renderLift(take, plus(lowKeys, kHighKeys), lowKeys);
        const auto highAlone = renderLift(take, kHighKeys, {});
        const auto oneKey = renderLift(take, {48}, {48});
        const auto pedalled = renderPedalledArpeggio(take);
        const auto unchanged = renderLiftWithoutGainChange(take, plus(lowKeys, kHighKeys), lowKeys);
        const auto allTail = tailLevels(take, allLifted);
        const auto lowAll = lowBand(take, allLifted);
        const auto lowPartial = lowBand(take, partial);
        const auto lowUnchanged = lowBand(take, unchanged);
        Figures figures;
        figures.riseAllLifted = tailRiseDb(allTail);
        figures.swellAllLifted = tailSwellDb(tailLevels(take, allLifted, kLevelWindowSeconds));
        figures.riseLowBandAllLifted = tailRiseDb(tailLevels(take, lowAll));
        figures.swellLowBandAllLifted = tailSwellDb(tailLevels(take, lowAll, kLevelWindowSeconds));
        figures.swellLowBandAllLiftedUnchanged =
            tailSwellDb(tailLevels(take, lowBand(take, allLiftedUnchanged), kLevelWindowSeconds));
        figures.riseLowBandPartial = tailRiseDb(tailLevels(take, lowPartial));
        figures.swellLowBandPartial = tailSwellDb(tailLevels(take, lowPartial, kLevelWindowSeconds));
        figures.riseLowBandUnchanged = tailRiseDb(tailLevels(take, lowUnchanged));
        figures.swellLowBandUnchanged = tailSwellDb(tailLevels(take, lowUnchanged, kLevelWindowSeconds));
        figures.riseLowBandPedal = tailRiseDb(tailLevels(take, lowBand(take, pedalled)));
        figures.releaseRatio = secondsTo20DbDown(allTail) / secondsTo20DbDown(tailLevels(take, oneKey));
        figures.keptError = keptLevelErrorDb(take, partial, highAlone);

        std::printf("  %-26s %6.0f Hz, block %4d | 28 lifted: rise %+6.2f dB, swell %+6.2f dB; below 110 Hz: rise "
                    "%+6.2f dB, swell %+6.2f dB (%+6.2f dB with no gain change) | 25 lifted, below 110 Hz: rise "
                    "%+6.2f dB, swell %+6.2f dB (%+6.2f dB, %+6.2f dB with no gain change) | pedal, below 110 Hz: "
                    "rise %+6.2f dB | release x%.2f | kept keys %+5.2f dB\n",
                    take.registration.name, take.rate, take.block, figures.riseAllLifted, figures.swellAllLifted,
                    figures.riseLowBandAllLifted, figures.swellLowBandAllLifted, figures.swellLowBandAllLiftedUnchanged,
                    figures.riseLowBandPartial, figures.swellLowBandPartial, figures.riseLowBandUnchanged,
                    figures.swellLowBandUnchanged, figures.riseLowBandPedal, figures.releaseRatio, figures.keptError);
        return figures;
    }

    void expectRequirements(const Take& take)
    {
        const auto f = measure(take);
        const auto what = ::testing::Message()
                          << take.registration.name << " at " << take.rate << " Hz, block " << take.block;
        EXPECT_LE(f.riseAllLifted, 1.0) << what;
        EXPECT_LE(f.riseLowBandAllLifted, 1.0) << what;
        EXPECT_LE(f.riseLowBandPartial, 1.0) << what;
        // Long tails beat against each other (more so through the ensemble) whether or not the gain changes; they
        // may swell no more than they do with the count kept. With every key let go nothing held gets louder, so
        // that band is the tails' in every registration.
        EXPECT_LE(f.swellLowBandAllLifted, f.swellLowBandAllLiftedUnchanged + 1.0) << what;
        if (!take.registration.keptKeysOverdrive)
        {
            EXPECT_LE(f.swellLowBandPartial, f.swellLowBandUnchanged + 1.0) << what;
        }
        EXPECT_LE(f.riseLowBandPedal, 1.0) << what;
        EXPECT_LE(f.releaseRatio, 1.4) << what;
        EXPECT_NEAR(f.keptError, 0.0, 1.0) << what;
    }
};
} // namespace

TEST_F(KV41ProcessorReleaseTails, EveryRegistrationAt48kHz)
{
    for (const auto* registration :
         {&kDefault, &kOrgan, &kStrings, &kEnsemblesOn, &kOrganEnsembles, &kDriveOn, &kReleaseEnsembles, &kEverything})
        expectRequirements({*registration, 48000.0, 256});
}

TEST_F(KV41ProcessorReleaseTails, OtherRatesAndBlockSizes)
{
    const Take takes[] = {
        {kDefault, 44100.0, 64},
        {kOrganEnsembles, 44100.0, 64},
        {kEverything, 44100.0, 1000},
        {kDefault, 96000.0, 1000},
        {kOrganEnsembles, 96000.0, 256},
        {kEverything, 96000.0, 64},
        {kReleaseEnsembles, 96000.0, 1000},
    };
    for (const auto& take : takes)
        expectRequirements(take);
}

// A low key let go with 24 others swings no further after the lift than it does let go alone. Its share of the lift
// is the difference from the same lift with it swapped for a key above the band (the same count held, the same
// number let go); the registrations keep the sound linear, so the difference is that key's sound alone.
TEST_F(KV41ProcessorReleaseTails, LowKeyInALargeLiftSwingsAsItDoesAlone)
{
    constexpr int kLowKey = 36;
    const auto lifted = keysFrom(kLowKey, 25);
    const auto swapped = plus(keysFrom(kLowKey + 1, 24), {kFirstKeyAboveTheBand});
    for (const auto* registration : {&kDefault, &kOrgan8, &kStrings})
    {
        const Take take{*registration, 48000.0, 256};
        auto lowKeyInLift = renderLift(take, plus(lifted, kHighKeys), lifted);
        const auto others = renderLift(take, plus(swapped, kHighKeys), swapped);
        for (int channel = 0; channel < lowKeyInLift.getNumChannels(); ++channel)
            lowKeyInLift.addFrom(channel, 0, others, channel, 0, others.getNumSamples(), -1.0f);
        const double inLift = peakSwing(take, lowBand(take, lowKeyInLift));
        const double alone = peakSwing(take, lowBand(take, renderLift(take, plus({kLowKey}, kHighKeys), {kLowKey})));

        std::printf("  %-26s key %d's peak after the lift: x%.2f let go with 24 others, x%.2f alone\n",
                    registration->name, kLowKey, inLift, alone);
        EXPECT_LE(inLift, alone * juce::Decibels::decibelsToGain(1.0)) << registration->name;
    }
}

// Where the sound stays linear (the organ alone, nothing after it that clips), what sounds below 110 Hz after a 25-key
// lift is the same lift with the count kept plus what the kept keys bring there themselves while their gain rises
// (the same rise under 25 silent keys let go): the tails do not follow the kept keys' gain. The strings' saturation,
// the ensembles' clippers and the drive mix the two, so they stay off here.
TEST_F(KV41ProcessorReleaseTails, LowBandOfAPartialLiftIsItsTailsAndTheKeptKeysRise)
{
    const auto lowKeys = keysFrom(36, 25);
    const auto silentKeys = keysFrom(kFirstKeyAboveTheBand, 25);
    for (const auto* registration : {&kOrganAlone, &kOrgan8LongRelease})
    {
        const Take take{*registration, 48000.0, 256};
        const auto partial = lowBand(take, renderLift(take, plus(lowKeys, kHighKeys), lowKeys));
        const auto tails = lowBand(take, renderLiftWithoutGainChange(take, plus(lowKeys, kHighKeys), lowKeys));
        const auto keptRise = lowBand(take, renderLiftWithSilentKeys(take, kHighKeys, {}, silentKeys, true));
        auto rest = partial;
        for (int channel = 0; channel < rest.getNumChannels(); ++channel)
        {
            rest.addFrom(channel, 0, tails, channel, 0, rest.getNumSamples(), -1.0f);
            rest.addFrom(channel, 0, keptRise, channel, 0, rest.getNumSamples(), -1.0f);
        }
        const int lift = take.at(kLiftSeconds), window = take.at(kTailWindowSeconds), hop = take.at(kTailHopSeconds);
        const auto before = kav41test::windowLevelsDb(partial, lift - take.at(kBeforeLiftSeconds), lift, window, hop);
        const auto after = kav41test::windowLevelsDb(rest, lift, lift + take.at(0.5), window, hop);
        const auto keptAfter = kav41test::windowLevelsDb(keptRise, lift, lift + take.at(0.5), window, hop);
        const double tailsLevel = *std::max_element(before.begin(), before.end());
        const double restDb = *std::max_element(after.begin(), after.end()) - tailsLevel;
        const double keptDb = *std::max_element(keptAfter.begin(), keptAfter.end()) - tailsLevel;

        std::printf("  %-26s below 110 Hz after the lift, against the tails before it: kept keys' rise %+6.1f dB, "
                    "the rest %+6.1f dB\n",
                    registration->name, keptDb, restDb);
        EXPECT_LE(restDb, -40.0) << registration->name;
    }
}
