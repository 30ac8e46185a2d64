/*
 * Drives a VoiceEngine through offline renders and single processBlock calls, then checks what
 * reaches its tone generator and its two outputs: organ on channel 0 and strings on channel 1 of
 * each rendered buffer. makeEngine builds every engine the same way. It is prepared at 48 kHz with
 * vibrato off, so the generator's reference pitch stays at 440 Hz unless a test moves it. The
 * tests feed MIDI at chosen sample positions and read back key levels, section pitches, cents,
 * rows and spectra. Several tests render the same input at different host block sizes and require
 * output identical to the sample against a render made in blocks of kSub.
 */
#include "engine/VoiceEngine.h"
#include "support/OfflineRender.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using kav41test::controllerAt;
using kav41test::noteOffAt;
using kav41test::noteOnAt;
using kav41test::pitchWheelAt;

namespace
{
constexpr double kRate = 48000.0;
// The engine's sub-block length. Reference renders use it as the host block size, so each
// processBlock call covers exactly one sub-block.
constexpr int kSub = VoiceEngine::kSubBlockSamples;

// The default voicing sounds only footage index 1 at full level, which plays each key at its
// standard pitch, and leaves both string levels at zero.
struct Voicing
{
    float footages[VoiceEngine::kNumFootages] = {0.0f, 1.0f, 0.0f, 0.0f};
    float strings8 = 0.0f, strings4 = 0.0f;
};

// A prepared engine with steady pitch (no vibrato, no drift) and both organ voices open.
std::unique_ptr<VoiceEngine> makeEngine(const Voicing& voicing = {}, double rate = kRate)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(rate);
    engine->setVibratoEnabled(false);
    engine->organGain.setTarget(0.8f);
    engine->organVoiceAGain.setTarget(1.0f);
    engine->organVoiceBGain.setTarget(1.0f);
    // The strings bus opens only when some string level is above zero, so the default voicing
    // leaves channel 1 at exactly zero. HeldChordSoundsOddHarmonicSquaresAtTheRegistersPitch
    // checks that.
    engine->stringsGain.setTarget(voicing.strings8 + voicing.strings4 > 0.0f ? 1.0f : 0.0f);
    engine->strings8Gain.setTarget(voicing.strings8);
    engine->strings4Gain.setTarget(voicing.strings4);

    for (unsigned int i = 0; i < VoiceEngine::kNumFootages; ++i)
    {
        // Setting both the ramp and the row puts the footage at its level from the first sample.
        // Otherwise the ramp would still be gliding toward the target while the test measures, as
        // RowsReachTheGenerator shows.
        engine->footageRamps[i].setCurrentAndTarget(voicing.footages[i]);
        engine->setRow(i, voicing.footages[i]);
    }

    return engine;
}

// Measures the tone at hz in one channel after dropping the first skip samples, so the attack is
// left out. At 48 kHz, a skip of 9600 is 0.2 s.
double amplitude(const juce::AudioBuffer<float>& buffer, int channel, int skip, double hz)
{
    return kav41test::toneAmplitude(buffer.getReadPointer(channel, skip), buffer.getNumSamples() - skip, hz, kRate);
}

double keyHz(int key)
{
    // Equal temperament with key 69 at 440 Hz; for example, key 60 gives 440 * 2^(-9/12), about
    // 261.63 Hz.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Renders sub-block by sub-block and returns the generator's reference pitch after each.
std::vector<float> referencePitchPerSubBlock(VoiceEngine& engine, int subBlocks, const juce::MidiBuffer& firstMidi)
{
    // Buffers one sub-block long let the reference pitch be sampled after each single sub-block.
    juce::AudioBuffer<float> organ(1, kSub), strings(1, kSub);
    std::vector<float> pitches;
    const juce::MidiBuffer none;

    for (int i = 0; i < subBlocks; ++i)
    {
        // MIDI goes in only with the first call. Later calls get an empty buffer, so any later
        // pitch change comes from the engine's own modulation.
        engine.processBlock(organ, strings, i == 0 ? firstMidi : none, kSub);
        pitches.push_back(engine.getGenerator().getSection(0).getReferencePitch());
    }

    return pitches;
}
} // namespace

TEST(VoiceEngine, HeldChordSoundsOddHarmonicSquaresAtTheRegistersPitch)
{
    const int chord[] = {60, 64, 69}; // no odd harmonic of one lands on an even one of another

    // Each pass sounds one register alone: 0, 1 or 3.
    for (const int registerIndex : {0, 1, 3})
    {
        Voicing voicing;
        for (int i = 0; i < VoiceEngine::kNumFootages; ++i)
            voicing.footages[i] = i == registerIndex ? 1.0f : 0.0f;

        auto engine = makeEngine(voicing);
        std::vector<kav41test::TimedMidi> events;
        for (const int key : chord)
            events.push_back(noteOnAt(0, key));

        // One second rendered in 512-sample blocks; the 9600-sample skip below drops the first 0.2
        // s.
        const auto out = kav41test::renderVoiceEngine(*engine, events, 48000, 512);
        kav41test::writeWavIfRequested("voice_chord_register" + juce::String(registerIndex), out, kRate);
        const int skip = 9600;

        for (const int key : chord)
        {
            // Register 0 sounds an octave below the key's standard pitch, each further register an octave higher.
            const double f0 = keyHz(key) * std::pow(2.0, registerIndex - 1);
            const double fundamental = amplitude(out, 0, skip, f0);
            EXPECT_GT(fundamental, 0.05) << "register " << registerIndex << " key " << key;
            // A square wave has only odd harmonics. The third must be above a tenth of the
            // fundamental, the second below 2e-3 of it (about -54 dB), and the semitone above
            // below 5e-3, so no neighbouring key leaks in.
            EXPECT_GT(amplitude(out, 0, skip, 3.0 * f0), 0.1 * fundamental);
            EXPECT_LT(amplitude(out, 0, skip, 2.0 * f0), 2.0e-3 * fundamental);
            EXPECT_LT(amplitude(out, 0, skip, f0 * std::pow(2.0, 1.0 / 12.0)), 5.0e-3 * fundamental);
        }

        // Nothing sounds from the strings, whose gains are closed.
        EXPECT_EQ(out.getMagnitude(1, 0, out.getNumSamples()), 0.0f);

        // A 16384-sample Hann-windowed frame taken after the skip. The array is twice the FFT size
        // because JUCE's frequency-only transform uses the second half as working space.
        constexpr int kOrder = 14, kSize = 1 << kOrder;
        std::vector<float> spectrum(2 * kSize, 0.0f);
        for (int n = 0; n < kSize; ++n)
            spectrum[size_t(n)] = out.getSample(0, skip + n) * float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / kSize));
        juce::dsp::FFT(kOrder).performFrequencyOnlyForwardTransform(spectrum.data());

        double total = 0.0, above = 0.0;
        // Bins above 0.43 * 16384 lie above 0.43 * 48000 = 20640 Hz. The energy from there up to
        // 24 kHz must stay more than 50 dB below the total.
        for (int bin = 1; bin <= kSize / 2; ++bin)
        {
            const double energy = double(spectrum[size_t(bin)]) * spectrum[size_t(bin)];
            total += energy;
            above += bin > 0.43 * kSize ? energy : 0.0;
        }
        EXPECT_LT(kav41test::gainToDb(std::sqrt(above / total)), -50.0) << "register " << registerIndex;
    }
}

TEST(VoiceEngine, AnyHostBlockSizeGivesTheSameStream)
{
    // Each call builds a fresh, identical engine, so the renders can differ only in how the host
    // slices the blocks.
    auto render = [](int blockSize)
    {
        Voicing voicing;
        voicing.footages[0] = 0.7f;
        voicing.strings8 = 1.0f;
        voicing.strings4 = 0.5f;
        auto engine = makeEngine(voicing);
        // A 0.05 s delay is 2400 samples, so the vibrato starts well inside the 9000-sample
        // render. Differences in modulation timing would therefore show up too.
        engine->setVibratoDelay(0.05);
        engine->setVibratoEnabled(true);
        return kav41test::renderVoiceEngine(*engine, {noteOnAt(0, 57), noteOnAt(0, 64)}, 9000, blockSize);
    };

    // The render in kSub blocks is the reference; both outputs must carry signal for the
    // comparison to mean anything.
    const auto reference = render(kSub);
    EXPECT_GT(reference.getRMSLevel(0, 0, 9000), 0.01f);
    EXPECT_GT(reference.getRMSLevel(1, 0, 9000), 0.01f);

    // Sizes from a single sample up to 512, including odd sizes such as 7 and 33.
    for (const int blockSize : {10, 1, 7, 33, 512})
    {
        const auto other = render(blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 9000; ++n)
                ASSERT_EQ(other.getSample(ch, n), reference.getSample(ch, n))
                    << "block " << blockSize << " channel " << ch << " sample " << n;
    }
}

TEST(VoiceEngine, MidiNotesPedalWheelsAndBend)
{
    auto engine = makeEngine();
    juce::AudioBuffer<float> organ(1, 64), strings(1, 64);

    // Each call wraps the events in a fresh MidiBuffer at their sample positions and processes one
    // 64-sample block.
    auto send = [&](std::vector<kav41test::TimedMidi> events)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent(e.message, e.samplePosition);
        engine->processBlock(organ, strings, midi, 64);
    };

    const auto& generator = engine->getGenerator();

    send({noteOnAt(0, 60), noteOnAt(3, 62, 0)}); // velocity 0 releases (62 was never on)
    EXPECT_NE(generator.getKeyLevel(60), 0);
    // A note-on with velocity 0 on key 60 releases it just as a note-off would.
    send({{5, juce::MidiMessage::noteOn(1, 60, juce::uint8(0))}});
    EXPECT_EQ(generator.getKeyLevel(60), 0);

    // Pedal down with controller 64 at value 1. Key 61 goes on and off within the same block, yet
    // keeps its level until the pedal is lifted in the next call.
    send({controllerAt(0, 64, 1), noteOnAt(1, 61), noteOffAt(2, 61)});
    EXPECT_TRUE(generator.isPedalDown());
    EXPECT_NE(generator.getKeyLevel(61), 0);
    send({controllerAt(0, 64, 0)});
    EXPECT_EQ(generator.getKeyLevel(61), 0);

    struct Bend
    {
        int lsb, msb;
        float expected;
    };
    // Bend bytes combine as lsb + 128 * msb, centred on 8192 and scaled by 1/8192. So 0x7f/0x7f
    // gives 16383, that is 8191/8192; 0/0 gives -1; and 0/0x40 gives 0.
    for (const Bend b : {Bend{0x7f, 0x7f, 8191.0f / 8192.0f}, Bend{0, 0, -1.0f}, Bend{0, 0x40, 0.0f}})
    {
        send({{0, juce::MidiMessage(0xe0, b.lsb, b.msb)}});
        EXPECT_EQ(engine->getPitchBend(), b.expected);
        // A full bend is two semitones, so a bend of -1 gives 440 * 2^(-1/6), about 392 Hz.
        EXPECT_FLOAT_EQ(generator.getSection(0).getReferencePitch(), 440.0f * std::exp2(2.0f * b.expected / 12.0f));
    }

    // Controller 1 at its top is the wheel at its top.
    send({controllerAt(0, 1, 127)});
    EXPECT_EQ(engine->getModWheel(), 1.0f);
    send({controllerAt(0, 1, 64), pitchWheelAt(1, 12000)});
    // Controller 1 maps linearly over 0..127, so 64 gives 64/127.
    EXPECT_EQ(engine->getModWheel(), 64.0f / 127.0f);
    EXPECT_NE(engine->getPitchBend(), 0.0f);
    // Controller 121 (reset all controllers) zeroes both the mod wheel and the bend.
    send({controllerAt(0, 121, 0)});
    EXPECT_EQ(engine->getModWheel(), 0.0f);
    EXPECT_EQ(engine->getPitchBend(), 0.0f);

    // Wheels set from another thread arrive with the next block.
    engine->setModWheelFromUi(0.25f);
    engine->setPitchBendFromUi(0.5f);
    // The UI values are only staged until the next processBlock, so the wheel still reads 0 here.
    EXPECT_EQ(engine->getModWheel(), 0.0f);
    send({});
    EXPECT_EQ(engine->getModWheel(), 0.25f);
    EXPECT_EQ(engine->getPitchBend(), 0.5f);
}

TEST(VoiceEngine, PitchChainMasterTransposeBend)
{
    struct Case
    {
        float master;
        int transpose;
        int bend14Bit;
        float expectedHz;
    };

    // Transpose 12 doubles the pitch. A 14-bit bend of 0 is -1, two semitones down; 12288 is +0.5,
    // one semitone up.
    for (const Case c : {Case{440.0f, 0, 8192, 440.0f}, Case{450.0f, 0, 8192, 450.0f}, Case{400.0f, 0, 8192, 420.0f},
                         Case{440.0f, 12, 8192, 880.0f}, Case{440.0f, 12, 0, 880.0f * std::exp2(-2.0f / 12.0f)},
                         Case{480.0f, 0, 12288, 480.0f * std::exp2(1.0f / 12.0f)}})
    {
        auto engine = makeEngine();
        engine->setRow(kRowMaster, c.master);
        engine->setTranspose(c.transpose);
        // Bend and note both at sample 0 of a half-second render in 512-sample blocks.
        auto out = kav41test::renderVoiceEngine(*engine, {pitchWheelAt(0, c.bend14Bit), noteOnAt(0, 69)}, 24000, 512);
        // The reference pitch must match within 0.1 %.
        EXPECT_NEAR(engine->getGenerator().getSection(0).getReferencePitch(), c.expectedHz, 1.0e-3f * c.expectedHz);

        // Key 69 on register 1 sounds at the reference pitch.
        const double here = amplitude(out, 0, 9600, c.expectedHz);
        EXPECT_GT(here, 0.05);
        // The energy a quarter tone above must stay under a tenth of the energy at the expected
        // pitch.
        EXPECT_LT(amplitude(out, 0, 9600, c.expectedHz * std::pow(2.0, 1.0 / 24.0)), 0.1 * here);
    }

    // With vibrato and drift off, a bend set without a pitch update waits for the next one.
    auto engine = makeEngine();
    kav41test::renderVoiceEngine(*engine, {}, 64, 64);
    // setPitchBend, unlike a MIDI wheel or the UI call, does not renew the pitch by itself.
    engine->setPitchBend(0.5f);
    kav41test::renderVoiceEngine(*engine, {}, 64, 64);
    EXPECT_EQ(engine->getGenerator().getSection(0).getReferencePitch(), 440.0f);
    // Setting the master row causes a pitch update, and the stored bend of 0.5 then raises the
    // pitch by one semitone.
    engine->setRow(kRowMaster, 440.0f);
    kav41test::renderVoiceEngine(*engine, {}, 64, 64);
    EXPECT_FLOAT_EQ(engine->getGenerator().getSection(0).getReferencePitch(), 440.0f * std::exp2(1.0f / 12.0f));
}

TEST(VoiceEngine, WheelFromTheScreenAndResetAllControllersMoveTheSoundingPitch)
{
    // Vibrato and drift off: nothing else renews the pitch, so the bend itself must reach the generator.
    const double bentHz = 440.0 * std::pow(2.0, 1.0 / 12.0); // a bend of 0.5 is one semitone

    struct Case
    {
        const char* name;
        std::function<void(VoiceEngine&, juce::MidiBuffer&)> change;
        double soundingHz, silentHz;
    };
    const Case cases[] = {
        {"screen wheel up", [](VoiceEngine& e, juce::MidiBuffer&) { e.setPitchBendFromUi(0.5f); }, bentHz, 440.0},
        {"controller 121 after a bend",
         [](VoiceEngine&, juce::MidiBuffer& midi) { midi.addEvent(juce::MidiMessage::controllerEvent(1, 121, 0), 0); },
         440.0, bentHz},
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        ASSERT_FALSE(engine->isVibratoEnabled());
        ASSERT_FALSE(engine->isDriftEnabled());

        // Key 69 on register 1 sounds at the reference pitch; the second case starts bent by a MIDI pitch wheel.
        std::vector<kav41test::TimedMidi> start{noteOnAt(0, 69)};
        // Only the second case sounds at 440, so this tells the cases apart. A 14-bit bend of
        // 12288 is +0.5, which is bentHz.
        if (c.soundingHz == 440.0)
            start.push_back(pitchWheelAt(0, 12288));
        // 0.1 s in 480-sample blocks lets the note settle before the change.
        kav41test::renderVoiceEngine(*engine, start, 4800, 480);

        juce::MidiBuffer midi;
        c.change(*engine, midi);
        juce::AudioBuffer<float> organ(1, kSub), strings(1, kSub);
        // One sub-block after the change is enough for the generator's pitch to follow.
        engine->processBlock(organ, strings, midi, kSub);
        EXPECT_NEAR(engine->getGenerator().getSection(0).getReferencePitch(), c.soundingHz, 1.0e-3 * c.soundingHz)
            << c.name << ": the next sub-block already plays the new pitch";

        // Half a second more, measured after a skip of 0.1 s.
        const auto out = kav41test::renderVoiceEngine(*engine, {}, 24000, 512);
        const double sounding = amplitude(out, 0, 4800, c.soundingHz);
        EXPECT_GT(sounding, 0.05) << c.name;
        EXPECT_LT(amplitude(out, 0, 4800, c.silentHz), 0.1 * sounding) << c.name;
    }
}

TEST(VoiceEngine, VibratoWaitsForItsDelayAfterADetachedNote)
{
    auto engine = makeEngine();
    engine->setVibratoDelay(1.0); // 3000 sub-blocks at 48 kHz, then 300 to fade in
    engine->vibratoLfo.setFrequency(5.0);
    engine->setVibratoEnabled(true);

    juce::MidiBuffer first;
    first.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
    // 3400 sub-blocks cover the 3000-sub-block wait plus the 300-sub-block fade-in, with room to
    // spare.
    const auto pitches = referencePitchPerSubBlock(*engine, 3400, first);

    // The pitch must stay at exactly 440 through the wait and two more sub-blocks.
    for (int i = 0; i < 3002; ++i)
        ASSERT_EQ(pitches[size_t(i)], 440.0f) << "sub-block " << i + 1;

    bool moved = false;
    for (int i = 3002; i < 3400; ++i)
        moved = moved || pitches[size_t(i)] != 440.0f;
    EXPECT_TRUE(moved);
    // By the end, the vibrato has reached stage 2 and its fade has reached full depth.
    EXPECT_EQ(engine->getVibratoStage(), 2);
    EXPECT_EQ(engine->getVibratoFade(), 1.0f);

    // Legato keeps the vibrato going; a note after all keys are up starts the wait again.
    juce::AudioBuffer<float> organ(1, kSub), strings(1, kSub);
    // The new key goes down before the old one is released, so some key is held at every point.
    juce::MidiBuffer legato;
    legato.addEvent(juce::MidiMessage::noteOn(1, 64, juce::uint8(100)), 0);
    legato.addEvent(juce::MidiMessage::noteOff(1, 60), 1);
    engine->processBlock(organ, strings, legato, kSub);
    EXPECT_EQ(engine->getVibratoStage(), 2);

    // The release at sample 0 leaves no keys down before the note-on at sample 1. That restarts
    // the wait and puts the pitch back to 440 within the same sub-block.
    juce::MidiBuffer detached;
    detached.addEvent(juce::MidiMessage::noteOff(1, 64), 0);
    detached.addEvent(juce::MidiMessage::noteOn(1, 67, juce::uint8(100)), 1);
    engine->processBlock(organ, strings, detached, kSub);
    EXPECT_EQ(engine->getVibratoStage(), 0);
    EXPECT_EQ(engine->getGenerator().getSection(0).getReferencePitch(), 440.0f);
}

TEST(VoiceEngine, DriftMovesCentsAroundTheTuningWithinLimits)
{
    auto engine = makeEngine();
    // Base tunings per pitch class, including the ±100-cent limits and values close to them (90,
    // -95), so clamping at both ends is exercised.
    const float base[12] = {90.0f, -95.0f, 0.0f, 10.0f, -10.0f, 0.0f, 0.0f, 100.0f, 0.0f, -100.0f, 50.0f, 0.0f};

    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 12; ++i)
        {
            // Both the base and the current cents are set, so drift starts from the base tuning.
            engine->getGenerator().getSection(s).setBaseCents(i, base[i]);
            engine->getGenerator().getSection(s).setCents(i, base[i]);
        }

    engine->setDriftRate(2.0f);
    engine->setDriftAmount(1.0f);
    EXPECT_TRUE(engine->isDriftEnabled());

    juce::AudioBuffer<float> organ(1, 1024), strings(1, 1024);
    float lowest[12], highest[12];
    std::fill(std::begin(lowest), std::end(lowest), 1.0e9f);
    std::fill(std::begin(highest), std::end(highest), -1.0e9f);

    // 94 blocks of 1024 samples is 96256 samples, just over 2 s.
    for (int block = 0; block < 94; ++block) // 2 s
    {
        engine->processBlock(organ, strings, {}, 1024);
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 12; ++i)
            {
                const float c = engine->getGenerator().getSection(s).getCents(i);
                // Cents stay within ±100 even where the base sits at a limit, and never move more
                // than 33 cents from the base.
                ASSERT_GE(c, -100.0f);
                ASSERT_LE(c, 100.0f);
                ASSERT_LE(std::abs(c - base[i]), 33.0f + 1.0e-3f);
                lowest[i] = std::min(lowest[i], c);
                highest[i] = std::max(highest[i], c);
            }
    }

    // Index 3 (base 10) has room on both sides, so movement there shows that drift is active.
    EXPECT_GT(highest[3] - lowest[3], 1.0f) << "the drift moves";

    // An amount of zero switches drift off and restores every pitch class to its base exactly.
    engine->setDriftAmount(0.0f);
    EXPECT_FALSE(engine->isDriftEnabled());
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(engine->getGenerator().getSection(s).getCents(i), base[i]);
}

TEST(VoiceEngine, PitchClassTuningRetunesEveryOctaveOfThatClass)
{
    auto engine = makeEngine();
    for (int s = 0; s < 3; ++s)
    {
        engine->getGenerator().getSection(s).setBaseCents(7, 100.0f); // the C oscillator
        engine->getGenerator().getSection(s).setCents(7, 100.0f);
    }
    engine->setRow(kRowMaster, 440.0f);

    // Key 48 (C3) belongs to the retuned class; key 69 belongs to another class and serves as the
    // control.
    const auto out = kav41test::renderVoiceEngine(*engine, {noteOnAt(0, 48), noteOnAt(0, 69)}, 24000, 256);

    const double cSharp3 = keyHz(49), c3 = keyHz(48);
    // Retuned by 100 cents, key 48 sounds at C#3 with more than 20 times the energy left at C3.
    EXPECT_GT(amplitude(out, 0, 9600, cSharp3), 20.0 * amplitude(out, 0, 9600, c3));
    EXPECT_GT(amplitude(out, 0, 9600, 440.0), 0.05) << "other pitch classes keep their tuning";
}

TEST(VoiceEngine, RowsReachTheGenerator)
{
    struct Case
    {
        float mode;
        float organAttack, organRelease, organKill, stringAttack, stringRelease, stringKill;
        float rampAttack, rampRelease;
    };

    // Rows: poly attack 20 ms, poly release 300 ms, string attack 400 ms, string release 900 ms, kill 5 ms.
    for (const Case c : {Case{0.0f, 0.02f, 0.3f, 0.005f, 0.02f, 0.3f, 0.005f, 0.4f, 0.9f},
                         Case{1.0f, 0.02f, 0.3f, 0.005f, 0.02f, 0.3f, 0.005f, 0.4f, 0.9f},
                         Case{2.0f, 0.02f, 0.3f, 0.005f, 0.42f, 0.9f, 0.1f, 0.42f, 0.9f}})
    {
        auto engine = makeEngine();
        engine->setRow(kRowMode, c.mode);
        engine->setRow(kRowPolyAttack, 20.0f);
        engine->setRow(kRowPolyRelease, 300.0f);
        engine->setRow(kRowStringAttack, 400.0f);
        engine->setRow(kRowStringRelease, 900.0f);
        engine->setRow(kRowKillRelease, 5.0f);
        engine->setRow(kRowVelocity, 1.0f);
        kav41test::renderVoiceEngine(*engine, {}, 16, 16); // a block's MIDI comes before its rows
        kav41test::renderVoiceEngine(*engine, {noteOnAt(0, 60, 127)}, 16, 16);

        const auto& generator = engine->getGenerator();
        EXPECT_EQ(generator.getMode(), static_cast<int>(c.mode));
        // At velocity 127 with full sensitivity, the key level is 127 * 127 = 16129.
        EXPECT_EQ(generator.getKeyLevel(60), 16129) << "full velocity sensitivity";
        EXPECT_FLOAT_EQ(generator.getSection(0).getAttackTime(), c.organAttack);
        EXPECT_FLOAT_EQ(generator.getSection(0).getReleaseTime(), c.organRelease);
        EXPECT_FLOAT_EQ(generator.getSection(0).getKillTime(), c.organKill);
        for (int s = 1; s < 3; ++s)
        {
            EXPECT_FLOAT_EQ(generator.getSection(s).getAttackTime(), c.stringAttack) << "mode " << c.mode;
            EXPECT_FLOAT_EQ(generator.getSection(s).getReleaseTime(), c.stringRelease);
            EXPECT_FLOAT_EQ(generator.getSection(s).getKillTime(), c.stringKill);
        }
        EXPECT_FLOAT_EQ(generator.getRampAttackTime(), c.rampAttack);
        EXPECT_FLOAT_EQ(generator.getRampReleaseTime(), c.rampRelease);
    }

    // A footage ramp of 10 ms steps once per sub-block (480 steps at 48 kHz); the register follows a block later.
    auto engine = makeEngine();
    engine->footageRamps[2].setTarget(1.0f);
    // 479 sub-blocks leave the 480-step ramp one step short of its target.
    kav41test::renderVoiceEngine(*engine, {}, 479 * kSub, 479 * kSub);
    EXPECT_LT(engine->getRow(2), 1.0f);
    kav41test::renderVoiceEngine(*engine, {}, kSub, kSub);
    EXPECT_EQ(engine->getRow(2), 1.0f);
    // 32768 is the register's full level; it reaches that one sub-block after the row does.
    EXPECT_LT(engine->getGenerator().getSection(0).getRegister(2), 32768);
    kav41test::renderVoiceEngine(*engine, {}, kSub, kSub);
    EXPECT_EQ(engine->getGenerator().getSection(0).getRegister(2), 32768);
}

TEST(VoiceEngine, StringsAreSilentBeforePrepareAndVoicedAfter)
{
    // Not prepared; vibrato is switched off and the string gains are opened by hand.
    VoiceEngine engine;
    engine.setVibratoEnabled(false);
    engine.stringsGain.setTarget(1.0f);
    engine.strings8Gain.setTarget(1.0f);

    const auto before = kav41test::renderVoiceEngine(engine, {noteOnAt(0, 60)}, 4096, 256);
    EXPECT_EQ(before.getMagnitude(1, 0, 4096), 0.0f);

    Voicing voicing;
    voicing.strings8 = 1.0f;
    auto prepared = makeEngine(voicing);
    const auto after = kav41test::renderVoiceEngine(*prepared, {noteOnAt(0, 60)}, 24000, 256);
    kav41test::writeWavIfRequested("voice_strings8_key60", after, kRate);
    // String RMS over 0.3 s starting at 0.2 s, after the attack.
    EXPECT_GT(after.getRMSLevel(1, 9600, 14400), 0.01f);
    EXPECT_GT(amplitude(after, 1, 9600, keyHz(60) / 2.0), 1.0e-3) << "register 0 of the 8-foot strings";
}

TEST(VoiceEngine, ProcessBlockNeitherAllocatesNorLocks)
{
    Voicing voicing;
    voicing.footages[0] = voicing.footages[2] = 0.6f;
    voicing.strings8 = voicing.strings4 = 1.0f;
    auto engine = makeEngine(voicing);
    engine->setVibratoEnabled(true);
    engine->setVibratoDelay(0.01);
    engine->setDriftRate(1.0f);
    engine->setDriftAmount(0.5f);
    engine->modWheelVibratoAmount = 0.3f;

    std::vector<kav41test::TimedMidi> events;
    // 31 keys from 36 to 96 in steps of 2, each at velocity equal to its key number and at sample
    // key * 10. Then come pedal, mod wheel and bend, releases from sample 2036, pedal up and a
    // controller reset, all within 6000 samples in 100-sample blocks.
    for (int key = 36; key < 97; key += 2)
        events.push_back(noteOnAt(key * 10, key, key));
    events.push_back(controllerAt(1000, 64, 127));
    events.push_back(controllerAt(1100, 1, 90));
    events.push_back(pitchWheelAt(1200, 3000));
    for (int key = 36; key < 97; key += 2)
        events.push_back(noteOffAt(2000 + key, key));
    events.push_back(controllerAt(3000, 64, 0));
    events.push_back(controllerAt(3100, 121, 0));

    kav41test::RealtimeCounts counts;
    // The renderer fills counts with the allocations and locks it sees while processing.
    const auto out = kav41test::renderVoiceEngine(*engine, events, 6000, 100, &counts);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_GT(out.getRMSLevel(0, 0, 6000), 0.0f);

    // Every output sample must be finite across all of this activity.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < out.getNumSamples(); ++n)
            ASSERT_TRUE(std::isfinite(out.getSample(ch, n)));
}

TEST(VoiceEngine, ALiftSoundsTheSameForAnyHostBlockSize)
{
    // Eight keys, six of them let go at a block start of every size below: both outputs come out sample for sample
    // alike whatever the block size, the held keys' gain gliding in the same sub-blocks.
    constexpr int kSamples = 9000, kLift = 2560;
    auto render = [](int blockSize)
    {
        Voicing voicing;
        voicing.strings8 = 1.0f;
        auto engine = makeEngine(voicing);
        juce::AudioBuffer<float> out(2, kSamples), organ(1, blockSize), strings(1, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < kSamples; start += blockSize)
        {
            const int length = std::min(blockSize, kSamples - start);
            // MIDI is rebuilt for each block, so each event is delivered only once.
            midi.clear();
            for (int key = 60; key < 68; ++key)
            {
                if (start == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, key, 0.8f), 0);
                // Keys 62 to 67 are released at the offset of sample 2560 within whichever block
                // contains it; keys 60 and 61 stay held.
                if (key >= 62 && kLift >= start && kLift < start + length)
                    midi.addEvent(juce::MidiMessage::noteOff(1, key), kLift - start);
            }
            engine->processBlock(organ, strings, midi, length);
            out.copyFrom(0, start, organ, 0, 0, length);
            out.copyFrom(1, start, strings, 0, 0, length);
        }
        // After the lift, the polyphony gain has settled on the law's value for two held keys.
        EXPECT_EQ(engine->getGenerator().getPolyphonyGain().getCurrent(), PolyphonyGain::lawGain(2)) << blockSize;
        return out;
    };

    const auto reference = render(kSub);

    for (const int blockSize : {10, 1, 5, 80, 512})
    {
        const auto other = render(blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < kSamples; ++n)
                ASSERT_EQ(other.getSample(ch, n), reference.getSample(ch, n))
                    << "block " << blockSize << " channel " << ch << " sample " << n;
    }
}
