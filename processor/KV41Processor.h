#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/StateVariableFilter.h"
#include "engine/BbdEnsemble.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/SpringReverb.h"
#include "engine/VoiceEngine.h"
#include "processor/EffectOrderFade.h"
#include "processor/MidiLearnMap.h"
#include "processor/OrvaneParameterBool.h"
#include "processor/OrvaneParameterChoice.h"
#include "processor/OrvaneParameterFloat.h"
#include "processor/OrvaneProcessor.h"
#include "processor/PluginNotifications.h"
#include "processor/ReleasedMemoryReturn.h"
#include "widgets/OrvaneLookAndFeel.h"
#include "widgets/SharedData.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The instrument's audio processor: owns the engine, the sixty-four parameters, the MIDI-learn map and the shared
// GUI resources, renders MIDI into stereo audio, and moves its state in and out of the host blob, preset files and
// the clipboard.
class KV41Processor : public OrvaneProcessor, public juce::MultiTimer, public juce::Thread
{
public:
    static constexpr int kNumParameters = 64;
    static constexpr int kNumKeyTunings = 12;
    static constexpr int kNumEffectSlots = 4;
    static constexpr float kOutputLimit = 3.0f;
    static constexpr float kPostFilterCutoffHz = 84.0f;
    static constexpr double kParameterRampSeconds = 0.01;
    static constexpr float kBbdNoiseLevel = 3.1622778e-05f; // -90 dB
    static constexpr const char* kInitPresetName = "(Init)";

    // Unit ids in the effect order.
    enum EffectUnit : int
    {
        echoUnit = 0,
        driveUnit = 1,
        phaserUnit = 2,
        springUnit = 3
    };

    KV41Processor();
    ~KV41Processor() override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool hasEditor() const override { return true; }

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;

    // The one program is named after the current preset (the file's name without its folder and extension); hosts
    // and validators need a name for every program.
    const juce::String getProgramName(int index) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void timerCallback(int) override {}
    void run() override;

    // Renders numSamples (at most the prepared block size) into channels 0 and 1 of buffer, which the caller cleared;
    // midi already holds the on-screen keyboard's events.
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);
    // Pushes every parameter into the engine.
    void updateEngineParameters();
    // Every random source (vibrato and drift oscillators, ensemble noise, echo noise, wow and flutter) draws its own
    // seed when the instance is built; this replaces them all with seeds derived from one (for repeatable renders).
    void setRandomSeeds(juce::int64 seed) noexcept;
    void resizeWorkBuffers(int samples);
    // Copies the events of the chosen MIDI channel (all with -1) without notes above 127; used when standalone.
    void copyMidiOfChannel(const juce::MidiBuffer& source, juce::MidiBuffer& destination) const;
    // Limits every sample to +-3; a NaN becomes 0.
    static void limitOutput(float* left, float* right, int numSamples) noexcept;

    // State element: the sixty-four values, the version and the effect order.
    juce::XmlElement createStateXml();
    // Applies a state element; a preset load skips "Bypass", the locked parameters and, with global tuning on, the
    // tuning and drift parameters. False (and nothing changed) when the element is missing or not a state element.
    bool setStateFromXml(const juce::XmlElement* xml, bool isPresetLoad);

    // The clipboard text, and applying such a text as a restore (paste). Other text changes nothing.
    juce::String createStateText();
    bool setStateFromText(const juce::String& text);
    void copyStateToClipboard();
    void pasteStateFromClipboard();

    // Empty on success, otherwise the save-error message.
    juce::String savePresetFile(const juce::File& file);
    // Applies a marked preset file and then makes it the current preset; any other file changes nothing.
    void loadPresetFile(const juce::File& file);
    void loadInitPreset();
    void loadGlobalSettings();

    // A file passes when the hexadecimal text of its first 4096 bytes holds the marker.
    static bool fileHasMarker(const juce::File& file, const juce::String& marker);
    static juce::String hexOfBytes(const void* data, size_t numBytes);
    static juce::String saveMarker();
    static juce::String loadMarker();
    static const char* saveErrorMessage();

    juce::String getStateTagName() const { return settings.getProductName() + "_SETTINGS"; }

    // First member, so destroyed last: returns freed memory to the system once the last instance is gone.
    ReleasedMemoryReturn releasedMemoryReturn;

    // Parameters, in declaration order (not creation order); owned by juce::AudioProcessor.
    orvane::OrvaneParameterFloat* vibratoDepth = nullptr;
    orvane::OrvaneParameterFloat* vibratoRate = nullptr;
    orvane::OrvaneParameterFloat* vibratoDelayTime = nullptr;
    orvane::OrvaneParameterChoice* vibratoWave = nullptr;
    orvane::OrvaneParameterFloat* organ8 = nullptr;
    orvane::OrvaneParameterFloat* organ4 = nullptr;
    orvane::OrvaneParameterFloat* organ2 = nullptr;
    orvane::OrvaneParameterFloat* organ1 = nullptr;
    orvane::OrvaneParameterBool* organI = nullptr;
    orvane::OrvaneParameterBool* organII = nullptr;
    orvane::OrvaneParameterBool* organEnsemble = nullptr;
    orvane::OrvaneParameterFloat* organVolume = nullptr;
    orvane::OrvaneParameterFloat* organPan = nullptr;
    orvane::OrvaneParameterBool* strings8 = nullptr;
    orvane::OrvaneParameterBool* strings4 = nullptr;
    orvane::OrvaneParameterBool* stringsEnsemble = nullptr;
    orvane::OrvaneParameterFloat* stringsAttack = nullptr;
    orvane::OrvaneParameterFloat* stringsVolume = nullptr;
    orvane::OrvaneParameterFloat* stringsPan = nullptr;
    orvane::OrvaneParameterFloat* velocity = nullptr;
    orvane::OrvaneParameterFloat* tone = nullptr;
    orvane::OrvaneParameterFloat* bias = nullptr;
    orvane::OrvaneParameterFloat* volume = nullptr;
    orvane::OrvaneParameterFloat* release = nullptr;
    orvane::OrvaneParameterFloat* polyAttack = nullptr;
    orvane::OrvaneParameterChoice* envelopeMode = nullptr;
    orvane::OrvaneParameterBool* ensembleMode = nullptr;
    orvane::OrvaneParameterFloat* ensembleRate = nullptr;
    orvane::OrvaneParameterFloat* modWheelVibrato = nullptr;
    orvane::OrvaneParameterFloat* modWheelTone = nullptr;
    orvane::OrvaneParameterBool* transpose = nullptr;
    orvane::OrvaneParameterBool* bypass = nullptr;
    orvane::OrvaneParameterFloat* masterTune = nullptr;
    std::array<orvane::OrvaneParameterFloat*, kNumKeyTunings> keyTunings{};
    orvane::OrvaneParameterFloat* driftRate = nullptr;
    orvane::OrvaneParameterFloat* driftAmount = nullptr;
    orvane::OrvaneParameterFloat* driveAmount = nullptr;
    orvane::OrvaneParameterFloat* driveMix = nullptr;
    orvane::OrvaneParameterFloat* driveTone = nullptr;
    orvane::OrvaneParameterBool* driveEnable = nullptr;
    orvane::OrvaneParameterFloat* echoRate = nullptr;
    orvane::OrvaneParameterFloat* echoFeedback = nullptr;
    orvane::OrvaneParameterFloat* echoMix = nullptr;
    orvane::OrvaneParameterBool* echoSync = nullptr;
    orvane::OrvaneParameterBool* echoEnable = nullptr;
    orvane::OrvaneParameterFloat* springPreDelay = nullptr;
    orvane::OrvaneParameterFloat* springTone = nullptr;
    orvane::OrvaneParameterFloat* springMix = nullptr;
    orvane::OrvaneParameterBool* springEnable = nullptr;
    orvane::OrvaneParameterFloat* phaserRate = nullptr;
    orvane::OrvaneParameterFloat* phaserFeedback = nullptr;
    orvane::OrvaneParameterFloat* phaserMix = nullptr;
    orvane::OrvaneParameterBool* phaserEnable = nullptr;

    std::atomic<int> page{0}; // editor page: 0 keyboard, 1 tuning panel, 2 effect rack
    bool bbdNoise = true;
    bool globalTuning = false;

    VoiceEngine voiceEngine;
    BbdEnsemble ensemble;
    juce::AudioBuffer<float> organBuffer, stringsBuffer;
    orvane::StateVariableFilter postFilter;
    DriveEffect drive;
    EchoEffect echo;
    SpringReverb spring;
    PhaserEffect phaser;

    using EffectOrder = std::array<int, kNumEffectSlots>;
    static constexpr EffectOrder kDefaultEffectOrder{{echoUnit, driveUnit, phaserUnit, springUnit}};

    // The order the units run in, unit ids by slot. Anything but a permutation of the four ids gives the default
    // order. Callable from any thread: the order is published as one value, so a block runs either the old or the
    // new order, never a mix.
    void setEffectOrder(const EffectOrder& order) noexcept;
    EffectOrder getEffectOrder() const noexcept;
    static bool isEffectOrder(const EffectOrder& order) noexcept;

    // The order the last block ended in. A newly published order is taken at the start of a block, through a short
    // fade of the effects' output (EffectOrderFade).
    EffectOrder effectOrder = kDefaultEffectOrder;
    std::array<bool, kNumEffectSlots> savedEffectEnables{};

    orvane::MidiLearnMap midiLearn;
    // Started at the end of construction; its thread never touches the audio side.
    orvane::PluginNotifications notifications;
    std::unique_ptr<orvane::OrvaneLookAndFeel> lookAndFeel;
    std::shared_ptr<SharedData> sharedData;
    juce::MidiKeyboardState keyboardState;

private:
    void createParameters();
    void renderInChunks(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);
    void applyMidiLearn(const juce::MidiBuffer& midi);
    void releaseKeysWhileBypassed(juce::MidiBuffer& midi);
    void runEffects(float* left, float* right, int numSamples) noexcept;
    void updateTempo();

    static std::uint32_t packEffectOrder(const EffectOrder& order) noexcept;
    static EffectOrder unpackEffectOrder(std::uint32_t packed) noexcept;

    // One unit id per byte, slot 0 in the lowest: the whole order in one atomic store.
    std::atomic<std::uint32_t> pendingEffectOrder{packEffectOrder(kDefaultEffectOrder)};
    EffectOrderFade effectOrderFade;

    orvane::ParameterChangedCallback parameterChangedCallback;
    juce::MidiBuffer blockMidi; // the host block's MIDI with the on-screen keyboard's
    juce::MidiBuffer chunkMidi; // the slice of an oversized host block's MIDI, or the releases while bypassed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KV41Processor)
};
