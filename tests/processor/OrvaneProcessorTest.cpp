/*
 * Tests the base processor through a minimal subclass whose audio, state and editor overrides do
 * nothing, so only what the base class itself answers is checked: which bus layouts it accepts,
 * its fixed program, name and MIDI answers, its default fields, and its bypass, lock-list and
 * preset-name setters.
 */
#include "processor/OrvaneProcessor.h"

#include <gtest/gtest.h>

namespace
{
class TestProcessor : public OrvaneProcessor
{
public:
    // Naming juce::AudioProcessor in this initialiser list is legal only because it is a virtual
    // base, so this most-derived class is the one that sets the buses: one stereo output and no
    // input.
    TestProcessor()
        : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo()))
    {
    }

    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // Overriding only the float processBlock would hide the double overload, so the using line
    // keeps it visible.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// A count of -1 leaves that side without a bus. A count of 0 still adds a bus, but one with no
// channels.
juce::AudioProcessor::BusesLayout layout(int in, int out)
{
    juce::AudioProcessor::BusesLayout l;
    if (in >= 0)
        l.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(in));
    if (out >= 0)
        l.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(out));
    return l;
}
} // namespace

TEST(OrvaneProcessor, FrameworkBusLayoutRule)
{
    struct Case
    {
        int in, out; // -1 = no such bus
        bool accepted;
    };

    // In these cases a layout is accepted only when it has both buses, the input has at least one
    // channel, and the input has no more channels than the output.
    const Case cases[] = {{1, 1, true},   {2, 2, true},   {1, 2, true}, {2, 1, false},
                          {-1, 2, false}, {1, -1, false}, {0, 2, false}};

    TestProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ(processor.isBusesLayoutSupported(layout(c.in, c.out)), c.accepted)
            << "in " << c.in << " out " << c.out;
}

TEST(OrvaneProcessor, FixedAnswersAndDefaults)
{
    TestProcessor processor;
    juce::AudioProcessor& base = processor;

    // Program 3 does not exist, so the processor keeps its only program, index 0.
    base.setCurrentProgram(3);
    EXPECT_EQ(base.getNumPrograms(), 1);
    EXPECT_EQ(base.getCurrentProgram(), 0);
    EXPECT_TRUE(base.getProgramName(2).isEmpty());
    EXPECT_EQ(base.getName(), "KAV-41");
    EXPECT_TRUE(base.acceptsMidi());
    EXPECT_FALSE(base.producesMidi());
    EXPECT_EQ(base.getTailLengthSeconds(), 0.0);

    EXPECT_EQ(processor.sampleRate, 44100.0);
    EXPECT_EQ(processor.blockSize, 256);
    EXPECT_EQ(processor.midiChannel, -1);
    EXPECT_EQ(processor.guiRefreshInterval, 55);
    // 441 samples is 10 ms at the default 44100 Hz.
    EXPECT_EQ(processor.bypassFades[0].getLength(), 441);
    EXPECT_EQ(processor.settings.getProductName(), "KAV-41");
}

TEST(OrvaneProcessor, BypassAndLockList)
{
    TestProcessor processor;
    // The processor starts unbypassed, so setting false again changes nothing.
    processor.setBypassed(false);
    EXPECT_FALSE(processor.bypassFades[0].isActive()); // same value: nothing restarts

    processor.setBypassed(true);
    EXPECT_TRUE(processor.bypassed);
    EXPECT_TRUE(processor.bypassFades[0].isActive());

    processor.setLockedParameters({"Volume", "Tone"});
    // The lock list comes back as one string, joined with '|'.
    EXPECT_EQ(processor.getParameterLock(), "Volume|Tone");
    processor.setPresetName("(Init)");
    EXPECT_EQ(processor.getPresetName(), "(Init)");
}
