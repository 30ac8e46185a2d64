/*
 * Builds and configures the instrument's audio processor. The constructor wires up the stereo
 * output bus, the worker thread, the spring reverb's embedded impulse, MIDI learn, notifications
 * and the shared GUI data. It then loads the saved settings, creates every parameter, sizes and
 * reads the MIDI-learn map, applies the init preset and checks for notifications. Settings read
 * from disk are made finite and clamped before use. The effect order crosses threads as one packed
 * 32-bit value, which setEffectOrder validates and publishes and getEffectOrder reads back.
 */
#include "processor/KV41Processor.h"

#include "BinaryData.h"
#include "editor/KV41Editor.h"
#include "processor/KV41ParameterFormats.h"

#include <cmath>

namespace
{
constexpr const char* kOutputBusName = "Output";
constexpr const char* kThreadNameSuffix = " Worker";
constexpr const char* kNotificationProductId = "KAV041"; // names the product's document at the notifications service
constexpr int kFirstVersion = 1;
constexpr int kEffectsVersion = 2; // the Drive, Phaser and Transpose parameters came later

constexpr double kMinWindowSize = 0.5, kMaxWindowSize = 2.0;
constexpr double kMinArtworkShift = -0.5, kMaxArtworkShift = 0.5; // brightness and contrast

const char* const kKeyNames[KV41Processor::kNumKeyTunings] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                              "F#", "G",  "G#", "A",  "A#", "B"};

constexpr juce::int64 kRandomSeedSpacing = 1000;
constexpr int kAllMidiChannels = -1;
constexpr int kFirstMidiChannel = 1, kLastMidiChannel = 16;

// The settings file is outside input: "nan" or "inf" would pass every clamp.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

juce::ParameterID idFor(const juce::String& displayName, int versionHint)
{
    // The version hint goes into juce::ParameterID, so parameters added with kEffectsVersion carry
    // a higher number than the first set.
    return {displayName, versionHint};
}
} // namespace

KV41Processor::KV41Processor()
    : juce::AudioProcessor(BusesProperties().withOutput(kOutputBusName, juce::AudioChannelSet::stereo(), true))
    , juce::Thread(juce::String("KAV-41") + kThreadNameSuffix)
    , spring(BinaryData::Coilwave_stereo_wav, static_cast<std::size_t>(BinaryData::Coilwave_stereo_wavSize))
    , midiLearn(*this)
    , notifications(kNotificationProductId)
    , sharedData(SharedData::getInstance())
{
    setPresetName(kInitPresetName);
    bypassed = false;
    for (auto& fade : bypassFades)
        fade.setCurrentAndTarget(fade.getTarget()); // no fade in progress

    // Loaded before the parameters and the init preset, so the ensemble noise level and the MIDI
    // channel come from the saved settings first.
    loadGlobalSettings();

    lookAndFeel = std::make_unique<orvane::OrvaneLookAndFeel>();

    postFilter.setType(orvane::StateVariableFilter::highPass);
    postFilter.setCutoff(kPostFilterCutoffHz);

    // Every parameter is built with this callback, so it must be assigned before createParameters
    // runs. A change only raises the parametersChanged flag.
    parameterChangedCallback = [this](const juce::String&, float) { parametersChanged.store(true); };
    createParameters();

    // Sized from the parameters just created, one entry per parameter, each starting at -1, and
    // only then filled from the stored map.
    midiLearn.ccOfParameter.resize((size_t)getParameters().size(), -1);
    midiLearn.readMidiLearnMap();

    // Needs every parameter to exist, so it follows createParameters.
    loadInitPreset();

    notifications.checkForNotifications();
}

KV41Processor::~KV41Processor() = default;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KV41Processor();
}

void KV41Processor::createParameters()
{
    const auto& callback = parameterChangedCallback;

    // Keeps the raw pointer in the member and hands ownership to juce::AudioProcessor through
    // addParameter.
    auto addFloat = [this](orvane::OrvaneParameterFloat*& member, orvane::OrvaneParameterFloat* parameter)
    {
        member = parameter;
        addParameter(parameter);
    };
    auto addBool = [this](orvane::OrvaneParameterBool*& member, const juce::String& name, bool defaultOn,
                          const juce::StringArray& texts, int version)
    {
        member = new orvane::OrvaneParameterBool(idFor(name, version), defaultOn, parameterChangedCallback, texts);
        addParameter(member);
    };
    auto addChoice = [this](orvane::OrvaneParameterChoice*& member, const juce::String& name, float defaultNormalised,
                            const juce::StringArray& choices)
    {
        member = new orvane::OrvaneParameterChoice(idFor(name, kFirstVersion), defaultNormalised,
                                                   parameterChangedCallback, choices, true);
        addParameter(member);
    };
    // A float built from a range type.
    auto typed = [&callback](const juce::String& name, int type, float defaultNormalised, float start = 0.0f,
                             float end = 1.0f, int version = kFirstVersion)
    {
        // start and end give the range the type works over; percent parameters keep the default
        // 0..1. Version defaults to the first set.
        return new orvane::OrvaneParameterFloat(idFor(name, version), callback, type, false, defaultNormalised, start,
                                                end);
    };
    // A float on a plain 0..1 range with text functions of its own.
    auto plain = [&callback](const juce::String& name, float defaultNormalised, orvane::ValueToTextFunction toText,
                             orvane::TextToValueFunction toValue)
    {
        // A linear 0..1 range, so the v the text functions receive is the value itself.
        return new orvane::OrvaneParameterFloat(idFor(name, kFirstVersion), defaultNormalised,
                                                juce::NormalisableRange<float>(0.0f, 1.0f), std::move(toText),
                                                std::move(toValue), callback, false);
    };

    using orvane::ParameterType;
    const juce::StringArray offOn{"off", "on"};

    // Each call appends one parameter. The order of the calls, not the header's member order,
    // gives each parameter its index in getParameters().
    addFloat(vibratoDepth, typed("Vibrato Depth", ParameterType::percent, 0.0f));
    addFloat(vibratoRate, typed("Vibrato Rate", ParameterType::frequency, 0.5f, 1.0f, 12.0f));
    addFloat(vibratoDelayTime, typed("Vibrato Delay Time", ParameterType::percent, 0.5f));
    addChoice(vibratoWave, "Vibrato Wave", 1.0f, {"S&H", "SQUARE", "SINE"});
    addFloat(tone, typed("Tone", ParameterType::percent, 1.0f));
    addFloat(organ8, typed("Organ 8", ParameterType::percent, 0.5f));
    addFloat(organ4, typed("Organ 4", ParameterType::percent, 0.5f));
    addFloat(organ2, typed("Organ 2", ParameterType::percent, 0.5f));
    addFloat(organ1, typed("Organ 1", ParameterType::percent, 0.5f));
    addBool(organI, "Organ I", true, offOn, kFirstVersion);
    addBool(organII, "Organ II", false, offOn, kFirstVersion);
    addBool(organEnsemble, "Organ Ensemble", false, offOn, kFirstVersion);
    addFloat(organVolume, typed("Organ Volume", ParameterType::percent, 0.5f));
    addFloat(organPan, typed("Organ Pan", ParameterType::pan, 0.5f));
    addBool(strings8, "Strings 8", true, offOn, kFirstVersion);
    addBool(strings4, "Strings 4", false, offOn, kFirstVersion);
    addBool(stringsEnsemble, "Strings Ensemble", false, offOn, kFirstVersion);
    addFloat(stringsVolume, typed("Strings Volume", ParameterType::percent, 0.5f));
    addFloat(stringsPan, typed("Strings Pan", ParameterType::pan, 0.5f));
    addFloat(stringsAttack, typed("Strings Attack", ParameterType::percent, 0.0006f));
    addFloat(velocity, typed("Velocity", ParameterType::percent, 0.0f));
    addFloat(volume, typed("Volume", ParameterType::percent, 0.5f));
    addFloat(bias, typed("Bias", ParameterType::percent, 0.5f));
    addFloat(polyAttack, typed("Poly Attack", ParameterType::percent, 0.06f));
    addFloat(release, typed("Release", ParameterType::percent, 0.15f));
    addChoice(envelopeMode, "Envelope Mode", 0.0f, {"KILL", "KEEP", "STANDARD"});
    addBool(ensembleMode, "Ensemble Mode", false, {"I", "II"}, kFirstVersion);
    addFloat(ensembleRate,
             plain(
                 "Ensemble Rate", 0.5f, [](float v, float, int) { return KV41ParameterFormats::ensembleRateText(v); },
                 [](const juce::String& text) { return KV41ParameterFormats::ensembleRateValue(text); }));
    addFloat(modWheelVibrato, typed("ModWheel Vibrato", ParameterType::percent, 1.0f));
    addFloat(modWheelTone, typed("ModWheel Tone", ParameterType::percent, 0.0f));
    addBool(bypass, "Bypass", true, offOn, kFirstVersion);

    // Twelve parameters named "Key Tuning C" through "Key Tuning B", all using the cents format.
    for (int key = 0; key < kNumKeyTunings; ++key)
        addFloat(keyTunings[(size_t)key],
                 plain(
                     juce::String("Key Tuning ") + kKeyNames[key], 0.5f,
                     [](float v, float, int) { return KV41ParameterFormats::keyTuningText(v); },
                     [](const juce::String& text) { return KV41ParameterFormats::keyTuningValue(text); }));

    addFloat(masterTune,
             plain(
                 "Master Tune", 0.5f, [](float v, float, int) { return KV41ParameterFormats::masterTuneText(v); },
                 [](const juce::String& text) { return KV41ParameterFormats::masterTuneValue(text); }));
    addFloat(driftRate, typed("Oscillators Drift Rate", ParameterType::frequency, 0.0f, 0.001f, 1.0f));
    addFloat(driftAmount, typed("Oscillators Drift Amount", ParameterType::percent, 0.0f));

    // The default 0..1 range is passed explicitly only to reach the version argument.
    addFloat(driveAmount, typed("Drive Amount", ParameterType::percent, 0.5f, 0.0f, 1.0f, kEffectsVersion));
    addFloat(driveMix, typed("Drive Mix", ParameterType::percent, 0.5f, 0.0f, 1.0f, kEffectsVersion));
    addFloat(driveTone, typed("Drive Tone", ParameterType::percent, 1.0f, 0.0f, 1.0f, kEffectsVersion));
    addBool(driveEnable, "Drive Enable", false, offOn, kEffectsVersion);

    // The echo rate reads as a division or a time depending on Echo Sync at the moment of the call.
    auto echoSynced = [this] { return echoSync == nullptr || echoSync->getValue() >= 0.5f; };
    // Echo Sync is created after Echo Rate. Until it exists, echoSynced reports true and the rate
    // reads as a division.
    addFloat(echoRate,
             plain(
                 "Echo Rate", 0.5f,
                 [echoSynced](float v, float, int) { return KV41ParameterFormats::echoRateText(v, echoSynced()); },
                 [echoSynced](const juce::String& text)
                 { return KV41ParameterFormats::echoRateValue(text, echoSynced()); }));
    addFloat(echoFeedback, typed("Echo Feedback", ParameterType::percent, 0.5f));
    addFloat(echoMix, typed("Echo Mix", ParameterType::percent, 0.5f));
    addBool(echoSync, "Echo Sync", true, offOn, kFirstVersion);
    addBool(echoEnable, "Echo Enable", false, offOn, kFirstVersion);

    addFloat(springPreDelay,
             plain(
                 "Spring PreDelay", 0.0f, [](float v, float, int) { return KV41ParameterFormats::preDelayText(v); },
                 [](const juce::String& text) { return KV41ParameterFormats::preDelayValue(text); }));
    addFloat(springTone, typed("Spring Tone", ParameterType::percent, 0.5f));
    addFloat(springMix, typed("Spring Mix", ParameterType::percent, 0.5f));
    addBool(springEnable, "Spring Enable", false, offOn, kFirstVersion);

    addFloat(phaserRate, typed("Phaser Rate", ParameterType::frequency, 0.5f, 0.01f, 20.0f, kEffectsVersion));
    addFloat(phaserFeedback, typed("Phaser Feedback", ParameterType::bipolar, 0.5f, 0.0f, 1.0f, kEffectsVersion));
    addFloat(phaserMix, typed("Phaser Mix", ParameterType::percent, 0.5f, 0.0f, 1.0f, kEffectsVersion));
    addBool(phaserEnable, "Phaser Enable", false, offOn, kEffectsVersion);
    addBool(transpose, "Transpose", false, {"OFF", "-12"}, kEffectsVersion);
}

bool KV41Processor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // An empty bus list counts as zero channels. Only layouts with no main input and a mono or
    // stereo main output pass.
    const int in = layouts.inputBuses.isEmpty() ? 0 : layouts.getMainInputChannels();
    const int out = layouts.outputBuses.isEmpty() ? 0 : layouts.getMainOutputChannels();

    return in == 0 && (out == 1 || out == 2);
}

juce::AudioProcessorEditor* KV41Processor::createEditor()
{
    return new KV41Editor(*this);
}

void KV41Processor::run()
{
    // The thread body draws one value and returns; it does not loop.
    random.nextFloat();
}

void KV41Processor::loadGlobalSettings()
{
    // The maker-wide document is read first, for the mouse and GUI options shared across the
    // maker's products; the product document follows.
    settings.loadMakerXml(true);
    leftHandedMouse = settings.getMakerBool("VT-LHMouse", false);
    accelerateGui = settings.getMakerBool("VT-AccelerateGUI", false);

    settings.loadProductXml(true);
    // A stored 3 gives 2.0, a stored 0.2 gives 0.5, and a stored "nan" gives 1.0.
    windowSize =
        juce::jlimit(kMinWindowSize, kMaxWindowSize, finiteOr(settings.getProductDouble("WindowSize", 1.0), 1.0));
    // A channel the filter cannot match would silence every note: anything but 1-16 lets all channels through.
    const int channel = settings.getProductInt("MIDIchannel", kAllMidiChannels);
    // A stored 0, a stored 17 or the missing-key default all end as -1.
    midiChannel = (channel < kFirstMidiChannel || channel > kLastMidiChannel) ? kAllMidiChannels : channel;
    globalTuning = settings.getProductBool("GlobalTuning", false);
    bbdNoise = settings.getProductBool("BBDNoise", true);
    // The flag is applied to the ensemble here, so calling this again updates the noise without
    // any parameter change.
    ensemble.setNoiseLevel(bbdNoise ? kBbdNoiseLevel : 0.0f);
    // Brightness and contrast each end up in -0.5..0.5; a stored 0.8 becomes 0.5.
    brightness = static_cast<float>(
        juce::jlimit(kMinArtworkShift, kMaxArtworkShift, finiteOr(settings.getProductDouble("Brightness", 0.0), 0.0)));
    contrast = static_cast<float>(
        juce::jlimit(kMinArtworkShift, kMaxArtworkShift, finiteOr(settings.getProductDouble("Contrast", 0.0), 0.0)));

    // At the default of zero for both, no artwork update is requested. A missing shared-data
    // instance also skips the update.
    if ((brightness != 0.0f || contrast != 0.0f) && sharedData != nullptr)
        sharedData->requestUpdate(brightness, contrast, nullptr);
}

void KV41Processor::setRandomSeeds(juce::int64 seed) noexcept
{
    // Far apart, so no two sources of one instance share a sequence.
    voiceEngine.setRandomSeeds(seed);
    // Seed 7 gives the voices 7, the ensemble 1007 and the echo 2007.
    ensemble.setRandomSeed(seed + kRandomSeedSpacing);
    echo.setRandomSeeds(seed + 2 * kRandomSeedSpacing);
}

bool KV41Processor::isEffectOrder(const EffectOrder& order) noexcept
{
    // Every slot must hold an id in 0..3 that has not been seen before; with four slots and four
    // ids, that makes the array a permutation. {0,1,1,3} fails at the second 1, and {0,1,2,4}
    // fails at the 4.
    std::array<bool, kNumEffectSlots> seen{};

    for (const int unit : order)
    {
        if (unit < 0 || unit >= kNumEffectSlots || seen[(size_t)unit])
            return false;

        seen[(size_t)unit] = true;
    }

    return true;
}

std::uint32_t KV41Processor::packEffectOrder(const EffectOrder& order) noexcept
{
    std::uint32_t packed = 0;

    for (int slot = 0; slot < kNumEffectSlots; ++slot)
        packed |= static_cast<std::uint32_t>(order[(size_t)slot] & 0xff) << (8 * slot);

    return packed;
}

KV41Processor::EffectOrder KV41Processor::unpackEffectOrder(std::uint32_t packed) noexcept
{
    EffectOrder order{};

    for (int slot = 0; slot < kNumEffectSlots; ++slot)
        order[(size_t)slot] = static_cast<int>((packed >> (8 * slot)) & 0xff);

    return order;
}

void KV41Processor::setEffectOrder(const EffectOrder& order) noexcept
{
    // An invalid order is replaced by the default before publishing, so the pending value always
    // unpacks to a permutation.
    pendingEffectOrder.store(packEffectOrder(isEffectOrder(order) ? order : kDefaultEffectOrder));
}

KV41Processor::EffectOrder KV41Processor::getEffectOrder() const noexcept
{
    // Returns the latest published order. This can differ from effectOrder until the audio thread
    // takes it at the start of a block.
    return unpackEffectOrder(pendingEffectOrder.load());
}
