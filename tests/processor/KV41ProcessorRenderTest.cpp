// The audio entry points and the render chain of the product processor.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using kav41test::ProcessorTest;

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
    void setBypassed(bool shouldBeBypassed) override
    {
        KV41Processor::setBypassed(shouldBeBypassed);
        if (changeDuringPush)
        {
            changeDuringPush = false;
            velocity->setValueNotifyingHost(0.75f);
        }
    }

    bool changeDuringPush = false;
};
} // namespace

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
    ASSERT_GT(peak(left, 0), 0.0f);
    for (int i = 0; i < left.getNumSamples(); ++i)
        ASSERT_EQ(only.getSample(0, i), left.getSample(0, i)) << i;
}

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
        EXPECT_EQ(right[0], c.out == 0.0f ? 0.0f : -c.out) << c.in;
    }
}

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
        EXPECT_EQ(processor.polyphonyGain.getTarget(), static_cast<float>(1.0 - 0.035 * std::min(c.keys, 28)))
            << c.keys;
        EXPECT_NEAR(processor.polyphonyGain.getTarget(), c.target, 1.0e-6f) << c.keys;
    }
}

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

TEST_F(KV41ProcessorRender, EffectOrderDecidesWhichUnitsRun)
{
    // All units on; an order of unknown ids runs none of them, so the output equals that of all units off.
    KV41Processor plain, skipped, ordered;
    for (auto* p : {&plain, &skipped, &ordered})
        prepare(*p);
    for (auto* p : {&skipped, &ordered})
        for (auto* name : {"Drive Enable", "Echo Enable", "Phaser Enable", "Spring Enable"})
            set(*p, name, 1.0f);
    for (int slot = 0; slot < 4; ++slot)
        skipped.pendingEffectOrder[(size_t)slot].store(7);

    const auto a = playChord(plain, 12);
    const auto b = playChord(skipped, 12);
    const auto c = playChord(ordered, 12);

    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ(a.getSample(1, i), b.getSample(1, i)) << i;

    float difference = 0.0f;
    for (int i = 0; i < a.getNumSamples(); ++i)
        difference = std::max(difference, std::abs(a.getSample(1, i) - c.getSample(1, i)));
    EXPECT_GT(difference, 1.0e-3f);
}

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

    EXPECT_EQ(big.voiceEngine.getGenerator().getHeldKeys(), 4);
    ASSERT_GT(peak(whole, 0), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(whole.getSample(ch, i), pieces.getSample(ch, i)) << ch << " " << i;
}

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
    EXPECT_EQ(processor.volume->getValue(), 1.0f);

    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 0);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.volume->getValue(), 0.0f);
}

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

TEST_F(KV41ProcessorRender, InstancesWithOneStateRenderAlikeWithEveryRandomSourceOn)
{
    writeProductSettings("BBDNoise=\"1\"");

    KV41Processor first;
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
        set(first, name, value);

    // The first instance plays before its state is taken; a new preparation starts every random source afresh.
    prepare(first);
    playChord(first, 4);

    juce::MemoryBlock state;
    first.getStateInformation(state);
    KV41Processor second;
    second.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    KV41Processor third;
    third.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    prepare(second);
    prepare(third);
    const auto a = playChord(second, 24);
    const auto b = playChord(third, 24);

    ASSERT_GT(peak(a, 0), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << ch << " " << i;
}
