#pragma once

#include "FloatModeTally.h"
#include "processor/KV41Processor.h"

#include <JuceHeader.h>

namespace bench
{
// The instrument as the processor benchmarks run it: stereo at 48 kHz, both strings and organ sections and both
// ensembles on, the four effect units all on or all off, keys held from 36 up and left to settle. Its play head has no
// position to give (the processor keeps its default tempo) but reads the floating-point mode each time the processor
// asks for one, which it does once a block from inside processBlock.
class ProcessorBenchRig
{
public:
    static constexpr double kSampleRate = 48000.0;

    ProcessorBenchRig(int blockSize, int heldKeys, bool effectsOn)
        : buffer(2, blockSize)
    {
        constexpr int kLowestKey = 36;
        constexpr int kSettlingSamples = 12800; // envelopes and the effects' fades

        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(0, 2, kSampleRate, blockSize);
        processor.prepareToPlay(kSampleRate, blockSize);

        for (auto* parameter :
             {processor.strings4, processor.organII, processor.organEnsemble, processor.stringsEnsemble})
            parameter->setValueNotifyingHost(1.0f);

        if (effectsOn)
            for (auto* parameter :
                 {processor.driveEnable, processor.echoEnable, processor.phaserEnable, processor.springEnable})
                parameter->setValueNotifyingHost(1.0f);

        midi.ensureSize(4096);
        for (int key = 0; key < heldKeys; ++key)
            midi.addEvent(juce::MidiMessage::noteOn(1, kLowestKey + key, 0.8f), 0);
        processor.processBlock(buffer, midi);
        midi.clear();

        for (int done = 0; done < kSettlingSamples; done += blockSize)
            processBlock();
    }

    void processBlock() { processor.processBlock(buffer, midi); }
    const float* output() const { return buffer.getReadPointer(0); }

    // The mode the processor's blocks ran in.
    const FloatModeTally& floatMode() const { return playHead.mode; }

private:
    struct FloatModeProbe final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            mode.check();
            return {};
        }

        mutable FloatModeTally mode;
    };

    FloatModeProbe playHead; // outlives the processor that points to it
    KV41Processor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace bench
