// How parameter values become engine settings, MIDI channel filtering and the host tempo.

#include "processor/KV41ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using kav41test::ProcessorTest;

// Fixture with nothing of its own; every test uses the `set` and `prepare` helpers inherited from
// ProcessorTest.
class KV41ProcessorEngineUpdate : public ProcessorTest
{
};

// Play head that reports only a tempo, so processBlock can be fed host tempos, including the
// invalid 0 and -5, without a real host.
class FixedTempo : public juce::AudioPlayHead
{
public:
    explicit FixedTempo(double tempoBpm)
        : bpm(tempoBpm)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        return info;
    }

    // Returned as given with no range check, so any fallback for a non-positive tempo must come
    // from the processor.
    double bpm;
};
} // namespace

TEST_F(KV41ProcessorEngineUpdate, ParameterValuesBecomeGeneratorRowsAndSettings)
{
    struct Case
    {
        const char* parameter;
        float value;
        int row; // -1: checked below by what
        float expected;
    };
    const Case cases[] = {
        {"Master Tune", 0.5f, kRowMaster, 440.0f},
        {"Master Tune", 1.0f, kRowMaster, 460.0f},
        {"Release", 1.0f, kRowPolyRelease, 5000.0f},
        {"Release", 1.0f, kRowStringRelease, 5000.0f},
        {"Release", 0.0f, kRowPolyRelease, 15.0f},
        {"Release", 0.0f, kRowStringRelease, 1.0f},
        {"Strings Attack", 1.0f, kRowStringAttack, 5000.0f},
        {"Velocity", 0.25f, kRowVelocity, 0.25f},
        {"Envelope Mode", 1.0f, kRowMode, 2.0f},
        {"Envelope Mode", 0.5f, kRowMode, 1.0f},
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so a parameter set by an earlier case (for example
        // "Release" at 1) cannot leak into the next row's value.
        KV41Processor processor;
        set(processor, c.parameter, c.value);
        processor.updateEngineParameters();
        EXPECT_FLOAT_EQ(processor.voiceEngine.getRow((unsigned int)c.row), c.expected) << c.parameter << " " << c.value;
    }
}

TEST_F(KV41ProcessorEngineUpdate, VibratoWaveTransposeTuningAndDrift)
{
    KV41Processor processor;

    // The parameter steps 0, 0.5 and 1 (index / 2) must select these waveform numbers in this
    // order.
    const int waveforms[] = {9, 4, 0};
    for (int index = 0; index < 3; ++index)
    {
        set(processor, "Vibrato Wave", index / 2.0f);
        processor.updateEngineParameters();
        EXPECT_EQ(processor.voiceEngine.vibratoLfo.getWaveform(), waveforms[index]) << index;
    }

    set(processor, "Transpose", 1.0f);
    set(processor, "Key Tuning C", 0.75f); // +50 cents on the C oscillator (7)
    set(processor, "Key Tuning G", 0.25f); // -50 cents on the G oscillator (0)
    set(processor, "Key Tuning G#", 1.0f); // +100 cents on oscillator 11
    set(processor, "Oscillators Drift Rate", 0.0f);
    set(processor, "Oscillators Drift Amount", 0.5f);
    processor.updateEngineParameters();

    // "Transpose" at its top value gives +12 semitones.
    EXPECT_EQ(processor.voiceEngine.getTranspose(), 12);
    // Key tuning must reach every section of the generator alike, and a key with no tuning set,
    // like 3, stays at 0 cents.
    for (int s = 0; s < DivideDownGenerator::kNumSections; ++s)
    {
        const auto& section = processor.voiceEngine.getGenerator().getSection(s);
        EXPECT_FLOAT_EQ(section.getBaseCents(7), 50.0f);
        EXPECT_FLOAT_EQ(section.getBaseCents(0), -50.0f);
        EXPECT_FLOAT_EQ(section.getBaseCents(11), 100.0f);
        EXPECT_FLOAT_EQ(section.getBaseCents(3), 0.0f);
    }

    // With "Oscillators Drift Rate" at 0, three drift LFOs run at 0.001 Hz and the third at
    // 0.002642 Hz, within 1e-6.
    const double driftRates[] = {0.001, 0.001, 0.002642, 0.001};
    for (int k = 0; k < VoiceEngine::kNumDriftLfos; ++k)
        EXPECT_NEAR(processor.voiceEngine.driftLfos[k].getFrequency(), driftRates[k], 1.0e-6) << k;
    EXPECT_TRUE(processor.voiceEngine.isDriftEnabled());

    // Drift amount back to 0 snaps every oscillator to its key tuning.
    set(processor, "Oscillators Drift Amount", 0.0f);
    processor.updateEngineParameters();
    EXPECT_FALSE(processor.voiceEngine.isDriftEnabled());
    // getCents is the current pitch and getBaseCents the key tuning; with drift off the two must
    // match, here 50 cents on oscillator 7.
    EXPECT_FLOAT_EQ(processor.voiceEngine.getGenerator().getSection(1).getCents(7), 50.0f);
}

TEST_F(KV41ProcessorEngineUpdate, VibratoRunsWhileEitherAmountIsAboveZero)
{
    KV41Processor processor;
    processor.updateEngineParameters();
    EXPECT_TRUE(processor.voiceEngine.isVibratoEnabled()); // "ModWheel Vibrato" defaults to 1

    set(processor, "ModWheel Vibrato", 0.0f);
    processor.updateEngineParameters();
    EXPECT_FALSE(processor.voiceEngine.isVibratoEnabled());

    set(processor, "Vibrato Depth", 0.2f);
    processor.updateEngineParameters();
    EXPECT_TRUE(processor.voiceEngine.isVibratoEnabled());
    // The base depth is half the parameter value: 0.2 gives 0.1.
    EXPECT_FLOAT_EQ(processor.voiceEngine.baseVibratoDepth, 0.1f);
}

TEST_F(KV41ProcessorEngineUpdate, BypassParameterOnMeansRunning)
{
    KV41Processor processor;
    // Only values above 0.49 count as running: 0 and 0.49 bypass, 1 runs.
    for (const auto& [value, bypassed] : {std::pair{0.0f, true}, {1.0f, false}, {0.49f, true}})
    {
        processor.bypass->setValueNotifyingHost(value);
        processor.updateEngineParameters();
        EXPECT_EQ(processor.bypassed, bypassed) << value;
    }
}

TEST_F(KV41ProcessorEngineUpdate, StandaloneChannelFilter)
{
    struct Case
    {
        int channelSetting;
        int keptNotes; // of the notes on channels 3 and 4
        bool keepsClock;
    };
    // Channel -1 passes both notes and the clock; a channel number keeps only that channel's note
    // and drops the clock.
    const Case cases[] = {{3, 1, false}, {-1, 2, true}, {4, 1, false}};

    KV41Processor processor;
    prepare(processor, 48000.0, 64);

    for (const auto& c : cases)
    {
        processor.midiChannel = c.channelSetting;

        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(3, 60, 0.5f), 0);
        midi.addEvent(juce::MidiMessage::noteOn(4, 62, 0.5f), 1);
        midi.addEvent(juce::MidiMessage::midiClock(), 2);
        const juce::uint8 badNote[] = {0x92, 0xc8, 0x40}; // note number 200 on channel 3
        midi.addEvent(badNote, 3, 3);
        juce::MidiBuffer kept;
        processor.copyMidiOfChannel(midi, kept);

        int notes = 0;
        bool clock = false;
        for (const auto m : kept)
        {
            const auto message = m.getMessage();
            notes += message.isNoteOn() ? 1 : 0;
            clock = clock || message.isMidiClock();
            // No kept message may carry a note number above 127, whatever the channel setting.
            EXPECT_LE(message.getNoteNumber(), 127);
        }

        EXPECT_EQ(notes, c.keptNotes) << c.channelSetting;
        EXPECT_EQ(clock, c.keepsClock) << c.channelSetting;
    }
}

// The options menu sets the channel on the message thread while the audio thread filters with it (run under
// ThreadSanitizer by scripts/tsan.sh).
TEST_F(KV41ProcessorEngineUpdate, ChannelChosenWhileFiltering)
{
    KV41Processor processor;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(5, 60, 0.5f), 0);

    // Set by the menu thread after its last write, so the audio loop below stops only once the
    // channel has settled on 5.
    std::atomic<bool> done { false };
    std::thread menu([&] {
        for (int i = 0; i < 2000; ++i)
            processor.midiChannel = (i % 2 == 0) ? 5 : 3;
        processor.midiChannel = 5;
        done = true;
    });

    juce::MidiBuffer kept;
    while (!done)
    {
        kept.clear();
        processor.copyMidiOfChannel(midi, kept);
        // While the channel flips between 5 and 3, the single note may be kept or dropped, but
        // never duplicated.
        EXPECT_LE(kept.getNumEvents(), 1);
    }
    menu.join();

    kept.clear();
    processor.copyMidiOfChannel(midi, kept);
    // After the final write of 5, the channel-5 note must pass.
    EXPECT_EQ(kept.getNumEvents(), 1);
}

TEST_F(KV41ProcessorEngineUpdate, HostTempoFallsBackTo120)
{
    KV41Processor processor;
    prepare(processor, 48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;

    // A tempo of 0 or below falls back to 120; positive tempos, fractional ones too, pass through
    // unchanged.
    for (const auto& [hostTempo, expected] : {std::pair{90.0, 90.0}, {0.0, 120.0}, {-5.0, 120.0}, {140.5, 140.5}})
    {
        FixedTempo playHead(hostTempo);
        processor.setPlayHead(&playHead);
        processor.processBlock(buffer, midi);
        EXPECT_EQ(processor.hostBpm, expected) << hostTempo;
        // Cleared before `playHead` leaves scope, so the processor is not left holding a pointer
        // to a destroyed object.
        processor.setPlayHead(nullptr);
    }

    // With no play head at all, processBlock also reports 120.
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.hostBpm, 120.0);
}
