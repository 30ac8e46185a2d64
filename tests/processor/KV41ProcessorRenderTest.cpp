// The audio entry points and the render chain of the product processor.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using kav41test::ProcessorTest;

// Fixture for the render tests below. SetUp calls withoutNoise before every test, and peak gives
// the largest absolute sample of one channel. That peak is 0 only for an all-silent channel, so
// the tests use it both as "something sounds" and as "nothing sounds".
class KV41ProcessorRender : public ProcessorTest
{
protected:
    void SetUp() override { withoutNoise(); }

    static float peak(const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getMagnitude(channel, 0, buffer.getNumSamples());
    }
};

// Changes a parameter from inside the engine update, as a host thread could while prepareToPlay pushes.
class ProcessorChangingDuringPush : public KV41Processor
{
public:
    // setBypassed is the hook that, per the class comment, runs inside the engine update that
    // prepareToPlay pushes. The base call runs first, then at most one parameter change is made
    // from inside that push.
    void setBypassed(bool shouldBeBypassed) override
    {
        KV41Processor::setBypassed(shouldBeBypassed);
        if (changeDuringPush)
        {
            // The flag is cleared before the change so only the first call changes anything. If
            // notifying the host leads back into setBypassed, the second call finds false and does
            // not recurse.
            changeDuringPush = false;
            // 0.75 is the value ParameterChangedWhilePrepareIsPushingIsNotLost later expects to
            // find in the engine's velocity row.
            velocity->setValueNotifyingHost(0.75f);
        }
    }

    bool changeDuringPush = false;
};
} // namespace

// A fresh prepare leaves no pending parameter change. The chord's RMS, measured after its first
// 2048 samples, must exceed 0.01 on both channels. Its peak must stay at or under kOutputLimit.
TEST_F(KV41ProcessorRender, PlaysAChordWithinTheOutputLimit)
{
    KV41Processor processor;
    prepare(processor);
    EXPECT_FALSE(processor.parametersChanged.load());

    const auto render = playChord(processor, 40);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT(render.getRMSLevel(ch, 2048, render.getNumSamples() - 2048), 0.01f) << ch;
        EXPECT_LE(peak(render, ch), KV41Processor::kOutputLimit) << ch;
    }
}

// Organ Pan is set to 0.2 on both processors so the stereo channels differ. The mono output must
// then match the left channel exactly, not some mix of both channels.
TEST_F(KV41ProcessorRender, MonoOutputIsTheLeftChannelOfTheStereoRender)
{
    KV41Processor stereo, mono;
    prepare(stereo);
    prepare(mono, 48000.0, 256, 1);
    ASSERT_EQ(mono.getTotalNumOutputChannels(), 1);

    set(stereo, "Organ Pan", 0.2f);
    set(mono, "Organ Pan", 0.2f);

    const auto left = playChord(stereo, 12);
    const auto only = playChord(mono, 12, 256, 1);
    // Guards the exact comparison that follows: two silent renders would match trivially.
    ASSERT_GT(peak(left, 0), 0.0f);
    for (int i = 0; i < left.getNumSamples(); ++i)
        ASSERT_EQ(only.getSample(0, i), left.getSample(0, i)) << i;
}

// A Bypass value of 0 puts the processor into bypass. In that block the input impulse at sample 3
// is cleared, the MIDI buffer is emptied, and the note-on never reaches the generator. The host's
// own bypass path, processBlockBypassed, also silences its buffer.
TEST_F(KV41ProcessorRender, BypassParameterOffSilencesAndDropsMidi)
{
    KV41Processor processor;
    prepare(processor);
    set(processor, "Bypass", 0.0f);

    juce::AudioBuffer<float> buffer(2, 256);
    buffer.setSample(0, 3, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);

    processor.processBlock(buffer, midi);
    EXPECT_TRUE(processor.bypassed);
    EXPECT_EQ(peak(buffer, 0) + peak(buffer, 1), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(processor.voiceEngine.getGenerator().getHeldKeys(), 0);

    juce::AudioBuffer<float> hostBypassed(2, 64);
    hostBypassed.setSample(1, 5, 0.5f);
    processor.processBlockBypassed(hostBypassed, midi);
    EXPECT_EQ(peak(hostBypassed, 1), 0.0f);
}

// limitOutput clamps each sample to plus or minus 3 and turns NaN into 0. Infinities clamp like
// any other overshoot, while values within range, including exactly -3, pass unchanged. The right
// channel gets the negated input, so both signs are checked in every case.
TEST_F(KV41ProcessorRender, OutputLimitClampsAndSilencesNaN)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {{5.0f, 3.0f},
                          {-4.0f, -3.0f},
                          {2.5f, 2.5f},
                          {-3.0f, -3.0f},
                          {std::numeric_limits<float>::infinity(), 3.0f},
                          {-std::numeric_limits<float>::infinity(), -3.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}};

    for (const auto& c : cases)
    {
        float left[] = {c.in}, right[] = {-c.in};
        KV41Processor::limitOutput(left, right, 1);
        EXPECT_EQ(left[0], c.out) << c.in;
        // For the NaN case the expected right sample is written as plain 0 rather than the
        // negation of 0.
        EXPECT_EQ(right[0], c.out == 0.0f ? 0.0f : -c.out) << c.in;
    }
}

// The polyphony gain target is 1 - 0.035 per held key, counting at most 28 keys. For example, 10
// keys give 1 - 0.35 = 0.65, and 28 keys give 1 - 0.98 = 0.02. The count is capped, so 29 or 60
// keys also give 0.02 and the gain never reaches zero or below. Each case uses a fresh processor
// and one 64-sample block.
TEST_F(KV41ProcessorRender, PolyphonyGainFallsPerKeyAndStaysPositive)
{
    struct Case
    {
        int keys;
        float target;
    };
    const Case cases[] = {{0, 1.0f}, {1, 0.965f}, {10, 0.65f}, {28, 0.02f}, {29, 0.02f}, {60, 0.02f}};

    for (const auto& c : cases)
    {
        KV41Processor processor;
        prepare(processor, 48000.0, 64);

        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int key = 0; key < c.keys; ++key)
            midi.addEvent(juce::MidiMessage::noteOn(1, 30 + key, 0.5f), 0);
        processor.processBlock(buffer, midi);

        EXPECT_EQ(processor.voiceEngine.getGenerator().getHeldKeys(), c.keys);
        const auto& gain = processor.voiceEngine.getGenerator().getPolyphonyGain();
        // The expected value is worked out in double and then cast to float. The target must equal
        // it exactly, and must also lie within 1e-6 of the rounded table value.
        EXPECT_EQ(gain.getTarget(), static_cast<float>(1.0 - 0.035 * std::min(c.keys, 28))) << c.keys;
        EXPECT_NEAR(gain.getTarget(), c.target, 1.0e-6f) << c.keys;
    }
}

// Volume acts through its square, so 0.5 gives 0.25 times the amplitude. Samples are compared
// every 97th from 1024 on, within 1e-6.
TEST_F(KV41ProcessorRender, VolumeScalesByItsSquare)
{
    KV41Processor full, half;
    prepare(full);
    prepare(half);
    set(full, "Volume", 1.0f);
    set(half, "Volume", 0.5f);

    const auto a = playChord(full, 12);
    const auto b = playChord(half, 12);
    for (int i = 1024; i < a.getNumSamples(); i += 97)
        EXPECT_NEAR(b.getSample(0, i), 0.25f * a.getSample(0, i), 1.0e-6f) << i;
}

TEST_F(KV41ProcessorRender, EffectOrderDecidesTheChainAndABrokenOrderRunsTheDefault)
{
    // All units on: the order changes the sound; an order that runs a unit twice runs the default order instead.
    struct Case
    {
        const char* what;
        KV41Processor::EffectOrder order;
        bool soundsLikeDefault;
    };
    const Case cases[] = {{"default", {0, 1, 2, 3}, true},
                          {"a unit twice", {3, 1, 2, 3}, true},
                          {"unknown unit", {7, 7, 7, 7}, true},
                          {"reversed", {3, 2, 1, 0}, false}};

    // Every render uses seed 5 and all four units on, so two renders differ only by their effect
    // order. Any difference on the right channel then comes from the order alone.
    auto render = [this](const KV41Processor::EffectOrder& order)
    {
        KV41Processor processor;
        processor.setRandomSeeds(5);
        prepare(processor);
        for (auto* name : {"Drive Enable", "Echo Enable", "Phaser Enable", "Spring Enable"})
            set(processor, name, 1.0f);
        processor.setEffectOrder(order);
        return playChord(processor, 12);
    };

    const auto reference = render({0, 1, 2, 3});
    for (const auto& c : cases)
    {
        const auto output = render(c.order);
        float difference = 0.0f;
        for (int i = 0; i < output.getNumSamples(); ++i)
            difference = std::max(difference, std::abs(output.getSample(1, i) - reference.getSample(1, i)));

        // The fallback cases must match the default bit for bit. Only the reversed order must move
        // some sample by more than 1e-3.
        if (c.soundsLikeDefault)
            EXPECT_EQ(difference, 0.0f) << c.what;
        else
            EXPECT_GT(difference, 1.0e-3f) << c.what;
    }
}

// A second thread keeps swapping between two whole orders while the audio thread runs 20,000
// blocks of 16 samples. After every block, the order seen must be one of the two whole orders.
// seenSecond above 0 shows the swaps do reach the audio thread.
TEST_F(KV41ProcessorRender, ABlockRunsTheOldOrTheNewEffectOrderNeverAMix)
{
    KV41Processor processor;
    prepare(processor, 48000.0, 16);
    const KV41Processor::EffectOrder first{0, 1, 2, 3}, second{3, 2, 1, 0};

    std::atomic<bool> done{false};
    std::thread rack(
        [&]
        {
            while (!done.load())
            {
                processor.setEffectOrder(first);
                processor.setEffectOrder(second);
            }
        });

    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    int mixed = 0, seenSecond = 0;
    for (int b = 0; b < 20000; ++b)
    {
        processor.processBlock(buffer, midi);
        mixed += processor.effectOrder != first && processor.effectOrder != second ? 1 : 0;
        seenSecond += processor.effectOrder == second ? 1 : 0;
    }

    done.store(true);
    rack.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(seenSecond, 0);
}

// Both processors are prepared for 64-sample blocks. For the chunked render, the note at 700 falls
// in the chunk starting at 640 (10 times 64) at offset 60, and the last chunk, starting at 960, is
// only 40 samples long. The oversized block must produce the same samples exactly.
TEST_F(KV41ProcessorRender, OversizedHostBlockRendersInPreparedChunks)
{
    // A host announcing 64 samples and then passing 1000 gets the same audio as one that passes 64 at a time.
    KV41Processor big, small;
    prepare(big, 48000.0, 64);
    prepare(small, 48000.0, 64);

    juce::MidiBuffer chord;
    for (int note : {60, 64, 67})
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
    chord.addEvent(juce::MidiMessage::noteOn(1, 72, 0.8f), 700);

    juce::AudioBuffer<float> whole(2, 1000);
    juce::MidiBuffer midi(chord);
    big.processBlock(whole, midi);

    juce::AudioBuffer<float> pieces(2, 1000);
    for (int start = 0; start < 1000; start += 64)
    {
        const int length = std::min(64, 1000 - start);
        juce::AudioBuffer<float> block(2, length);
        juce::MidiBuffer slice;
        for (const auto m : chord)
            if (m.samplePosition >= start && m.samplePosition < start + length)
                slice.addEvent(m.getMessage(), m.samplePosition - start);
        small.processBlock(block, slice);
        for (int ch = 0; ch < 2; ++ch)
            pieces.copyFrom(ch, start, block, ch, 0, length);
    }

    // Four held keys show that the event at sample 700 was reached inside the single 1000-sample
    // call.
    EXPECT_EQ(big.voiceEngine.getGenerator().getHeldKeys(), 4);
    ASSERT_GT(peak(whole, 0), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(whole.getSample(ch, i), pieces.getSample(ch, i)) << ch << " " << i;
}

// Over 60 blocks of 128 samples with all units on, the MIDI includes a note-on at offset 3 every
// tenth block, its note-off five blocks later, and a controller 1 message every seventh block.
// Three parameters change every third block. The check is scoped to one processBlock call, so only
// the audio thread's own work is counted.
TEST_F(KV41ProcessorRender, AudioThreadAllocatesNothingAndLocksOnlyTheKeyboard)
{
    KV41Processor processor;
    prepare(processor, 48000.0, 128);
    for (auto* name : {"Drive Enable", "Echo Enable", "Phaser Enable", "Spring Enable", "Strings 4", "Organ II"})
        set(processor, name, 1.0f);

    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);

    std::int64_t allocations = 0, locks = 0;
    constexpr int kBlocks = 60;

    for (int b = 0; b < kBlocks; ++b)
    {
        midi.clear();
        // The keys run 48 to 53, one per ten blocks, and each is let go in the middle of its ten.
        if (b % 10 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b / 10, 0.9f), 3);
        if (b % 10 == 5)
            midi.addEvent(juce::MidiMessage::noteOff(1, 48 + b / 10), 0);
        if (b % 7 == 0)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, b), 1);
        if (b % 3 == 0)
        {
            // Parameter changes land between blocks, so the next block pushes all of them.
            processor.echoRate->setValue(0.3f + 0.005f * b);
            processor.tone->setValue(0.01f * b);
            processor.masterTune->setValue(0.4f + 0.001f * b);
        }

        kav41test::ScopedRealtimeCheck check;
        processor.processBlock(buffer, midi);
        allocations += check.allocations();
        locks += check.locks();
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_LE(locks, kBlocks); // the keyboard state's own lock, once per block
}

// The change made during prepare's push must leave parametersChanged set, so it is not lost. The
// next processBlock then applies it, putting 0.75 into the velocity row, and clears the flag.
TEST_F(KV41ProcessorRender, ParameterChangedWhilePrepareIsPushingIsNotLost)
{
    ProcessorChangingDuringPush processor;
    processor.changeDuringPush = true;
    prepare(processor, 48000.0, 64);

    EXPECT_TRUE(processor.parametersChanged.load());

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(processor.voiceEngine.getRow(kRowVelocity), 0.75f);
    EXPECT_FALSE(processor.parametersChanged.load());
}

// Controller 7 is already mapped to Volume, and parameter 4 is waiting to be learned. The first
// controller in the block is captured: learnedController becomes 7 and learnedParameter becomes 4,
// and the pending slot is reset to -1. Controller 10, which comes later in the same block, is not
// learned.
TEST_F(KV41ProcessorRender, MidiLearnCapturesTheFirstControllerAndMovesMappedParameters)
{
    KV41Processor processor;
    prepare(processor, 48000.0, 64);

    const int volumeIndex = processor.volume->getParameterIndex();
    processor.midiLearn.parameterOfCc[7].store(volumeIndex);
    processor.midiLearn.pendingLearnParameter.store(4);

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 127), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 10, 0), 1);
    processor.processBlock(buffer, midi);

    EXPECT_EQ(processor.midiLearn.learnedController.load(), 7);
    EXPECT_EQ(processor.midiLearn.learnedParameter.load(), 4);
    EXPECT_EQ(processor.midiLearn.pendingLearnParameter.load(), -1);
    // The mapped controller still moves its parameter in the block that learns it. Value 127 gives
    // 1.0 here, and value 0 gives 0.0 in the next block.
    EXPECT_EQ(processor.volume->getValue(), 1.0f);

    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 0);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.volume->getValue(), 0.0f);
}

// Before any prepare, the spring reports 44100 Hz. A prepare with rate 0 keeps the processor at
// 44100 Hz while taking block size 512. A later prepare with block size 0 keeps 512 while taking
// 48000 Hz. The spring and organBuffer follow the prepared values.
TEST_F(KV41ProcessorRender, PrepareReloadsTheSpringOnlyOnAChange)
{
    KV41Processor processor;
    EXPECT_EQ(processor.spring.getSampleRate(), 44100.0);

    prepare(processor, 0.0, 512);
    EXPECT_EQ(processor.sampleRate, 44100.0);
    prepare(processor, 48000.0, 0);
    EXPECT_EQ(processor.sampleRate, 48000.0);
    EXPECT_EQ(processor.blockSize, 512);
    EXPECT_EQ(processor.spring.getSampleRate(), 48000.0);
    EXPECT_EQ(processor.organBuffer.getNumSamples(), 512);

    // releaseResources and a new preparation leave the processor working.
    processor.releaseResources();
    prepare(processor, 48000.0, 256);
    const auto render = playChord(processor, 8);
    EXPECT_GT(peak(render, 0), 0.0f);
}

// The state is saved from an instance with the ensembles, drift, vibrato and all four effects on,
// plus the BBDNoise product setting. Every render restores that same state into a fresh processor.
TEST_F(KV41ProcessorRender, EachInstanceDrawsItsOwnRandomSeedsAndOneSeedRepeatsTheRender)
{
    writeProductSettings("BBDNoise=\"1\"");

    KV41Processor author;
    for (auto [name, value] : {std::pair{"Drive Enable", 1.0f},
                               {"Echo Enable", 1.0f},
                               {"Phaser Enable", 1.0f},
                               {"Spring Enable", 1.0f},
                               {"Echo Sync", 0.0f},
                               {"Echo Rate", 1.0f},
                               {"Oscillators Drift Amount", 1.0f},
                               {"Oscillators Drift Rate", 1.0f},
                               {"Vibrato Wave", 0.0f},
                               {"Vibrato Depth", 1.0f},
                               {"Vibrato Delay Time", 0.0f},
                               {"Organ Ensemble", 1.0f},
                               {"Strings Ensemble", 1.0f}})
        set(author, name, value);

    juce::MemoryBlock state;
    author.getStateInformation(state);

    auto renderRestored = [&state](std::optional<juce::int64> seed)
    {
        KV41Processor processor;
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        if (seed)
            processor.setRandomSeeds(*seed);
        prepare(processor);
        return playChord(processor, 24);
    };

    auto differingSamples = [](const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        int count = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                count += a.getSample(ch, i) != b.getSample(ch, i) ? 1 : 0;
        return count;
    };

    // One state, two instances: each plays its own random variation.
    const auto own1 = renderRestored(std::nullopt);
    const auto own2 = renderRestored(std::nullopt);
    ASSERT_GT(peak(own1, 0), 0.0f);
    // "Differing" means more differing samples than one channel holds, out of the two channels
    // counted together.
    EXPECT_GT(differingSamples(own1, own2), own1.getNumSamples());

    // Through the seam, one seed gives one render sample for sample; another seed another.
    const auto seeded1 = renderRestored(1234);
    const auto seeded2 = renderRestored(1234);
    EXPECT_EQ(differingSamples(seeded1, seeded2), 0);
    EXPECT_GT(differingSamples(seeded1, renderRestored(4321)), seeded1.getNumSamples());
}

// Each case holds a key (or a pedalled key) in 20 blocks of 256 samples, then turns Bypass on and
// sends the release event. While bypassed, the output is silent and the new key 72 is dropped.
// Once bypass is off, after 200 blocks no key may be held and the output must stay under 1e-4.
TEST_F(KV41ProcessorRender, KeysLetGoWhileBypassedAreNotHeldAfterwards)
{
    using Events = std::vector<juce::MidiMessage>;
    struct Case
    {
        const char* what;
        Events before, duringBypass;
    };
    const Case cases[] = {
        {"note-off", {juce::MidiMessage::noteOn(1, 60, 0.8f)}, {juce::MidiMessage::noteOff(1, 60)}},
        {"note-on of velocity 0",
         {juce::MidiMessage::noteOn(1, 60, 0.8f)},
         {juce::MidiMessage::noteOn(1, 60, (juce::uint8)0)}},
        {"sustain pedal up",
         {juce::MidiMessage::controllerEvent(1, 64, 127), juce::MidiMessage::noteOn(1, 60, 0.8f),
          juce::MidiMessage::noteOff(1, 60)},
         {juce::MidiMessage::controllerEvent(1, 64, 0)}},
        {"all notes off",
         {juce::MidiMessage::noteOn(1, 60, 0.8f), juce::MidiMessage::noteOn(1, 67, 0.8f)},
         {juce::MidiMessage::allNotesOff(1)}},
    };

    for (const auto& c : cases)
    {
        KV41Processor processor;
        prepare(processor);
        juce::AudioBuffer<float> buffer(2, 256);

        // Events go into the first block only. The return value is the loudest block, taken as the
        // sum of both channels' peaks.
        auto play = [&](const Events& events, int blocks)
        {
            float loudest = 0.0f;
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    for (const auto& e : events)
                        midi.addEvent(e, 0);
                processor.processBlock(buffer, midi);
                loudest = std::max(loudest, peak(buffer, 0) + peak(buffer, 1));
            }
            return loudest;
        };

        ASSERT_GT(play(c.before, 20), 0.01f) << c.what;

        set(processor, "Bypass", 0.0f);
        EXPECT_EQ(play(c.duringBypass, 4), 0.0f) << c.what;
        // A new note while bypassed is dropped.
        play({juce::MidiMessage::noteOn(1, 72, 0.8f)}, 1);

        set(processor, "Bypass", 1.0f);
        play({}, 200); // the release tails die away
        EXPECT_EQ(processor.voiceEngine.getGenerator().getHeldKeys(), 0) << c.what;
        EXPECT_LT(play({}, 8), 1.0e-4f) << c.what << ": the key still sounds";
    }
}

// Each block has 2000 events. Every third one (e % 3 == 2) is a controller 1 message; the rest
// alternate between note-on (e % 3 == 0) and note-off on keys 36 to 83. Positions spread evenly
// over the host block: for example, e = 1000 with a 256-sample block lands at 128. The processor
// is always prepared for 256 samples, so the 1024 case is oversized.
TEST_F(KV41ProcessorRender, DenseMidiBlockAllocatesNothing)
{
    // 2,000 events in one block, with the on-screen keyboard adding its own: stereo, mono and an oversized host block.
    struct Case
    {
        const char* what;
        int outputs, hostBlock;
        bool hostBufferFull; // the host's buffer has no room beyond its events
    };
    const Case cases[] = {{"stereo", 2, 256, false},
                          {"mono", 1, 256, false},
                          {"oversized host block", 2, 1024, false},
                          {"host buffer without spare room", 2, 256, true}};

    for (const auto& c : cases)
    {
        KV41Processor processor;
        prepare(processor, 48000.0, 256, c.outputs);

        juce::AudioBuffer<float> buffer(c.outputs, c.hostBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(64 * 1024);

        std::int64_t allocations = 0;
        for (int b = 0; b < 8; ++b)
        {
            midi.clear();
            for (int e = 0; e < 2000; ++e)
            {
                const int position = (e * c.hostBlock) / 2000;
                const int note = 36 + (e % 48);
                if (e % 3 == 2)
                    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, e % 128), position);
                else
                    midi.addEvent(e % 3 == 0 ? juce::MidiMessage::noteOn(1, note, 0.7f)
                                             : juce::MidiMessage::noteOff(1, note),
                                  position);
            }
            // The on-screen keyboard adds keys 100 to 107, one per block. Key 107 comes in the
            // last block, and the final check expects it to sound, proving the keyboard's events
            // were merged.
            processor.keyboardState.noteOn(1, 100 + b, 0.8f); // as the on-screen keyboard does on its thread
            // Shrinking the host buffer's storage leaves no spare room, so anything written back
            // into it during processBlock would have to grow it.
            if (c.hostBufferFull)
                midi.data.minimiseStorageOverheads();

            kav41test::ScopedRealtimeCheck check;
            processor.processBlock(buffer, midi);
            allocations += check.allocations();
        }

        EXPECT_EQ(allocations, 0) << c.what;
        EXPECT_NE(processor.voiceEngine.getGenerator().getKeyLevel(107), 0) << c.what << ": the keyboard's key plays";
    }
}

// At 48 kHz the keys come every 2880 samples, so the lift is at 28 × 2880 + 48000 = 128640. The
// render ends at 128640 + 72000 = 200640. Both are whole multiples of the 240-sample block (536
// and 836 blocks), so the render loop misses no sample.
TEST_F(KV41ProcessorRender, LiftingKeysOrThePedalNeverSwellsTheOutput)
{
    // The default patch. Many keys pull the polyphony gain far down; when they are let go their release tails must
    // not be lifted above the level they had just before, neither in the whole output nor below 110 Hz, where a kept
    // high key does not sound. The kept key comes back to its own level: the whole output may rise to that of the key
    // played alone, no further.
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 240;
    constexpr int kWindow = 480; // 10 ms level windows
    constexpr int kKeys = 28;
    constexpr int kHighKey = 84;

    struct Case
    {
        const char* what;
        bool pedal;
        bool highKeyKept;
    };
    const Case cases[] = {{"pedalled arpeggio, pedal lifted", true, false},
                          {"held cluster, all lifted", false, false},
                          {"held cluster and a high key, all but the high key lifted", false, true}};

    // One key every 60 ms, each let go after 30 ms (the pedal holds it) or kept down; the lift comes 1 s later.
    const int keyEvery = static_cast<int>(0.06 * kRate);
    const int liftAt = kKeys * keyEvery + static_cast<int>(kRate);
    const int total = liftAt + static_cast<int>(1.5 * kRate);

    auto render = [&](const std::vector<std::pair<int, juce::MidiMessage>>& events)
    {
        KV41Processor processor;
        prepare(processor, kRate, kBlock);
        juce::AudioBuffer<float> output(2, total), buffer(2, kBlock);
        juce::MidiBuffer midi;
        // Only whole blocks are rendered. With the sizes above, this covers the output to its last
        // sample.
        for (int start = 0; start + kBlock <= total; start += kBlock)
        {
            midi.clear();
            for (const auto& [at, message] : events)
                if (at >= start && at < start + kBlock)
                    midi.addEvent(message, at - start);
            processor.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom(ch, start, buffer, ch, 0, kBlock);
        }
        return output;
    };

    // The result is the largest 10 ms RMS level over both channels, taken in windows laid end to
    // end between from and to.
    auto largestWindowLevel = [](const juce::AudioBuffer<float>& output, int from, int to)
    {
        float largest = 0.0f;
        for (int start = from; start + kWindow <= to; start += kWindow)
            largest = std::max({largest, output.getRMSLevel(0, start, kWindow), output.getRMSLevel(1, start, kWindow)});
        return largest;
    };

    for (const auto& c : cases)
    {
        std::vector<std::pair<int, juce::MidiMessage>> events, keptAlone;
        if (c.pedal)
            events.emplace_back(0, juce::MidiMessage::controllerEvent(1, 64, 127));
        if (c.highKeyKept)
        {
            events.emplace_back(0, juce::MidiMessage::noteOn(1, kHighKey, 0.8f));
            keptAlone.emplace_back(0, juce::MidiMessage::noteOn(1, kHighKey, 0.8f));
        }
        for (int k = 0; k < kKeys; ++k)
        {
            const int key = 36 + k;
            events.emplace_back(k * keyEvery, juce::MidiMessage::noteOn(1, key, 0.8f));
            // With the pedal down, a key's note-off comes 1440 samples (30 ms) after its note-on
            // and the pedal holds it. Without the pedal, every key is released at the lift.
            events.emplace_back(c.pedal ? k * keyEvery + keyEvery / 2 : liftAt, juce::MidiMessage::noteOff(1, key));
        }
        if (c.pedal)
            events.emplace_back(liftAt, juce::MidiMessage::controllerEvent(1, 64, 0));

        const auto output = render(events);
        // The level before the lift is the loudest of the five 10 ms windows just before it.
        const float before = largestWindowLevel(output, liftAt - 5 * kWindow, liftAt);
        ASSERT_GT(before, 0.0f) << c.what;
        const float after = largestWindowLevel(output, liftAt, total);
        // When a high key is kept, the output after the lift may also rise to that key's level
        // when played alone, after the same time. It may not exceed whichever of the two levels is
        // higher.
        const float ceiling =
            keptAlone.empty() ? before : std::max(before, largestWindowLevel(render(keptAlone), liftAt, total));
        // Allows 0.5 dB over the ceiling in the whole output.
        EXPECT_LE(kav41test::gainToDb(after / ceiling), 0.5) << c.what;

        // The low band is the output low-passed at 110 Hz. Its loudest window after the lift may
        // be at most 1 dB above its loudest window in the 50 ms before.
        const auto low = kav41test::lowPassed(output, 110.0, kRate);
        const float lowBefore = largestWindowLevel(low, liftAt - 5 * kWindow, liftAt);
        const float lowAfter = largestWindowLevel(low, liftAt, total);
        EXPECT_LE(kav41test::gainToDb(lowAfter / lowBefore), 1.0) << c.what << ", below 110 Hz";
    }
}
