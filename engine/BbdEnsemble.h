#pragma once

#include "dsp/IIRFilter.h"
#include "dsp/MultiChannelLfo.h"
#include "dsp/MultiChannelSmoothedValue.h"
#include "dsp/MultiModeSVF.h"
#include "dsp/OnePoleTPTFilter.h"
#include "dsp/StateVariableTPTFilter6.h"
#include "engine/BbdLineBank.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

// The string-ensemble stage: organ and strings each go through four clock-swept bucket-brigade lines (two per side)
// or past them, and the stereo sum passes a tone stack, a 60 Hz high-pass and the output gain.
class BbdEnsemble
{
public:
    static constexpr int kNumLines = BbdLineBank::kNumLines;
    static constexpr int kMaxLineDelaySamples = 192000;

    BbdEnsemble();

    void prepare(int maximumBlockSize, int numChannels, double newSampleRate);
    void reset();

    // Organ and strings are read from channel 0 of their blocks (and changed in place); the output block takes two
    // channels of at least the organ block's length.
    void process(juce::dsp::AudioBlock<float> organ, juce::dsp::AudioBlock<float> strings,
                 juce::dsp::AudioBlock<float> output) noexcept;

    void setTone(float newTone) noexcept;
    void setMode(bool modeII) noexcept;
    void setModeLevels(float modeI, float modeII) noexcept;
    void setOrganEnsemble(bool on) noexcept;
    void setStringsEnsemble(bool on) noexcept;
    void setStages(int newStages) noexcept;
    void setLineVoicing(bool bright) noexcept;
    void setRate(float multiplier) noexcept;
    void setInputLevel(float level) noexcept;
    void setOrganPan(bool boost, float pan) noexcept;
    void setStringsPan(bool boost, float pan) noexcept;

    // May be called from any thread; the audio thread picks the level up at its next block.
    void setNoiseLevel(float level) noexcept;
    // Each ensemble draws its own noise seed at construction; this replaces it (for repeatable tests). prepare keeps
    // the sequence going.
    void setRandomSeed(juce::int64 seed) noexcept { random.setSeed(seed); }

    void updateToneStack() noexcept;
    void designInputFilters() noexcept;

    // Clock of a line for the modulation value u (nominally -1..+1) at the present stage count.
    double clockFrequencyFor(float modulation) const noexcept;

private:
    using Smoother = orvane::MultiChannelSmoothedValue<float>;

    void applyPendingNoiseLevel() noexcept;

    std::array<orvane::MultiChannelLfo<float>, 4> lfos;
    BbdLineBank lines{kMaxLineDelaySamples};
    orvane::OnePoleTPTFilter<float> organDryFilter, stringsDryFilter;
    orvane::StateVariableTPTFilter6<float> outputHighPass;
    orvane::IIRFilter<float> toneFilterA, toneFilterB;
    orvane::MultiModeSVF<float> toneShelf;
    orvane::IIRFilter<float> inputFilterA, inputFilterB;

    Smoother organInputGain, stringsInputGain, outputGain, tone, organSend, stringsSend, organDry, stringsDry,
        modulationMix;
    juce::Random random; // the noise: JUCE's random seeding, a seed of its own per instance
    Smoother noiseLevel, organPanIn, stringsPanIn, organPanOut, stringsPanOut;

    bool organPanBoost = true, stringsPanBoost = true;
    std::int32_t mode = 1;
    bool organEnsemble = true, stringsEnsemble = true;
    float modeILevel = 0.34545454f, modeIILevel = 0.0f;
    double sampleRate = 44100.0;

    // Written by setNoiseLevel on any thread, moved into noiseLevel on the audio thread.
    std::atomic<float> pendingNoiseLevel{0.0f};

    JUCE_DECLARE_NON_COPYABLE(BbdEnsemble)
};
