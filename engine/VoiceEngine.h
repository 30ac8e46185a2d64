#pragma once

#include "dsp/Lfo.h"
#include "dsp/LinearRamp.h"
#include "dsp/StateVariableFilter.h"
#include "engine/DivideDownGenerator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>

// Turns MIDI into the instrument's two mono signals, organ and strings: the divide-down generator with the pitch
// chain (master tune, transpose, pitch bend, delayed vibrato, per-pitch-class tuning and slow oscillator drift), the
// generator's parameter rows, and the voicing of both outputs. Renders in 16-sample sub-blocks and holds the surplus
// of the last one, so any host block size is served without added latency.
class VoiceEngine
{
public:
    static constexpr int kSubBlockSamples = DivideDownGenerator::kRenderSamples;
    static constexpr int kNumFootages = 4;
    static constexpr int kNumDriftLfos = 4;
    static constexpr float kVibratoDepthLimit = 0.5f;

    VoiceEngine();

    void prepare(double newSampleRate);

    // Applies the block's MIDI (all of it before any sample), then the changed rows, then renders numSamples into
    // channel 0 of both buffers.
    void processBlock(juce::AudioBuffer<float>& organ, juce::AudioBuffer<float>& strings, const juce::MidiBuffer& midi,
                      int numSamples) noexcept;

    // Stores the generator row (limited to its range) and marks it for the next block.
    void setRow(unsigned int row, float value) noexcept;
    float getRow(unsigned int row) const noexcept { return row < kNumToneGeneratorRows ? rows[row] : 0.0f; }
    std::uint32_t getDirtyRows() const noexcept { return dirtyRows; }

    // Reference pitch = MASTER x 2^((2 x bend + transpose + vibrato) / 12), handed to the generator.
    void updatePitch() noexcept;
    void setVibratoEnabled(bool enabled) noexcept;
    bool isVibratoEnabled() const noexcept { return vibratoEnabled; }
    void setTranspose(int semitones) noexcept;
    int getTranspose() const noexcept { return transpose; }
    void setVibratoDelay(double seconds) noexcept;
    void setDriftAmount(float amount) noexcept;
    void setDriftRate(float rateHz) noexcept;
    bool isDriftEnabled() const noexcept { return driftEnabled; }
    // The vibrato and drift oscillators each draw their own seed at construction; this replaces them with seed,
    // seed + 1, ... (for repeatable tests). prepare keeps the sequences going.
    void setRandomSeeds(juce::int64 seed) noexcept;

    // Audio-thread setters; a bend set here takes effect at the next pitch update.
    void setPitchBend(float bend) noexcept { pitchBend = bend; }
    float getPitchBend() const noexcept { return pitchBend; }
    void setModWheel(float value) noexcept;
    float getModWheel() const noexcept { return modWheel; }

    // On-screen wheels: callable from any thread; taken over at the start of the next block.
    void setPitchBendFromUi(float bend) noexcept { pendingPitchBend.store(bend); }
    void setModWheelFromUi(float value) noexcept { pendingModWheel.store(value); }
    // The bend and wheel position as of the last block, for the on-screen wheels; readable from any thread.
    float getPitchBendForDisplay() const noexcept { return shownPitchBend.load(std::memory_order_relaxed); }
    float getModWheelForDisplay() const noexcept { return shownModWheel.load(std::memory_order_relaxed); }

    float getVibratoDepthLimit() const noexcept { return vibratoDepthLimit; }
    float getVibratoFade() const noexcept { return vibratoFade; }
    int getVibratoStage() const noexcept { return vibratoStage; }
    double getSampleRate() const noexcept { return sampleRate; }

    DivideDownGenerator& getGenerator() noexcept { return generator; }
    const DivideDownGenerator& getGenerator() const noexcept { return generator; }

    // Set directly by the parameter update. Gains glide per sample; footage ramp i drives organ register i (0 lowest)
    // and glides per sub-block.
    orvane::LinearRamp organGain, organVoiceAGain, organVoiceBGain;
    orvane::LinearRamp footageRamps[kNumFootages];
    orvane::LinearRamp stringsGain, strings8Gain, strings4Gain;
    orvane::Lfo vibratoLfo;
    orvane::Lfo driftLfos[kNumDriftLfos];
    float modWheelVibratoAmount = 0.0f;
    float baseVibratoDepth = 0.0f;

private:
    void applyMidi(const juce::MidiBuffer& midi) noexcept;
    void applyDirtyRows() noexcept;
    void updateEnvelopes() noexcept;
    float nextVibratoValue() noexcept;
    void restartVibratoDelay() noexcept;
    void resetCentsToBase() noexcept;
    void renderSubBlock(float* organOut, float* stringsOut) noexcept;
    void designStringsFilters() noexcept;

    float vibratoDepthLimit = kVibratoDepthLimit;
    DivideDownGenerator generator;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    double sampleRate = 44100.0;
    std::uint32_t dirtyRows = 0;
    float rows[kNumToneGeneratorRows] = {};

    float organHold[kSubBlockSamples] = {};
    float stringsHold[kSubBlockSamples] = {};
    int holdPosition = kSubBlockSamples; // read position in both holds; 16 = empty

    bool vibratoEnabled = false;
    bool driftEnabled = false;
    double controlRate = 44100.0;
    std::int32_t vibratoDelaySteps = 1, vibratoFadeSteps = 1;
    double vibratoFadeTime = 0.01, vibratoDelayTime = 1.0;
    float vibratoFade = 0.0f;
    std::int32_t vibratoFadeCount = 0;
    std::int32_t vibratoStage = 0; // 0 waiting, 1 fading in, 2 full
    float lastDriftRate = 0.04242f, lastDriftAmount = 0.04242f;

    orvane::StateVariableFilter organFilterA, organFilterB;
    double filterSampleRate = 44100.0;
    float stringsHighPassState = 0.0f;
    float stringsHighPassCoefficient = 0.0f;
    float stringsHighPassCutoffHz = 180.0f;
    juce::IIRFilter stringsEq[3];
    juce::IIRCoefficients stringsEqDesigns[3];
    std::int32_t transpose = 0;

    std::atomic<float> pendingPitchBend, pendingModWheel;
    std::atomic<float> shownPitchBend{0.0f}, shownModWheel{0.0f};

    JUCE_DECLARE_NON_COPYABLE(VoiceEngine)
};
