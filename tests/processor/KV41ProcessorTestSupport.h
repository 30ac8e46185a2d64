#pragma once

#include "processor/KV41Processor.h"
#include "support/TempDataHome.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>

namespace kav41test
{
// Processors built in a fresh data folder. The GUI image cache stays alive across a suite, so that each new processor
// joins it instead of decoding the artwork again.
class ProcessorTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { images() = SharedData::getInstance(); }
    static void TearDownTestSuite() { images().reset(); }

protected:
    static std::shared_ptr<SharedData>& images()
    {
        static std::shared_ptr<SharedData> cache;
        return cache;
    }

    // A product settings file that turns the BBD noise off, so renders are repeatable sample for sample.
    void writeProductSettings(const juce::String& attributes)
    {
        auto file = home.dataFolder().getChildFile("Settings/KAV-41.vts");
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_GLOBAL_SETTINGS " + attributes +
                             "/>\r\n");
    }

    void withoutNoise() { writeProductSettings("BBDNoise=\"0\""); }

    static void prepare(KV41Processor& processor, double rate = 48000.0, int block = 256, int outputs = 2)
    {
        processor.setPlayConfigDetails(0, outputs, rate, block);
        processor.prepareToPlay(rate, block);
    }

    static juce::AudioProcessorParameter* find(KV41Processor& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName(64) == name)
                return parameter;
        return nullptr;
    }

    static void set(KV41Processor& processor, const juce::String& name, float value)
    {
        auto* parameter = find(processor, name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->setValueNotifyingHost(value);
    }

    // Renders numBlocks blocks, a C major chord starting in the first; returns the whole render.
    static juce::AudioBuffer<float> playChord(KV41Processor& processor, int numBlocks, int block = 256,
                                              int channels = 2)
    {
        juce::AudioBuffer<float> render(channels, numBlocks * block);
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            if (b == 0)
                for (int note : {60, 64, 67})
                    midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);

            processor.processBlock(buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                render.copyFrom(ch, b * block, buffer, ch, 0, block);
        }

        return render;
    }

    TempDataHome home;
};
} // namespace kav41test
