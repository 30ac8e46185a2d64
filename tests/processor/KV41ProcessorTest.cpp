// Construction, the parameter set with its texts, bus layouts and the global settings of the product processor.

#include "BinaryData.h"
#include "editor/KV41Editor.h"
#include "processor/KV41ParameterFormats.h"
#include "processor/KV41ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Loads the whole file so that the test can show, byte for byte, that construction did not rewrite
// it.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

using kav41test::ProcessorTest;

// Adds nothing to ProcessorTest. Each test gets a fresh data folder, and the suite holds its
// shared image cache.
class KV41ProcessorConstruction : public ProcessorTest
{
};

// One row per parameter, at the same index as in getParameters().
struct ParameterRow
{
    const char* name;
    const char* id;
    int version;
    // Compared within 1e-6 both with the current value of a fresh instance and with the declared
    // default.
    float defaultNormalised;
    const char* defaultText; // nullptr: not checked
};

// Creation order, IDs, version hints and defaults as the host sees them.
const ParameterRow kParameterTable[] = {
    {"Vibrato Depth", "VibratoDepth", 1, 0.0f, "0%"},
    {"Vibrato Rate", "VibratoRate", 1, 0.5f, "3.46Hz"},
    {"Vibrato Delay Time", "VibratoDelayTime", 1, 0.5f, "50%"},
    {"Vibrato Wave", "VibratoWave", 1, 1.0f, "SINE"},
    {"Tone", "Tone", 1, 1.0f, "100%"},
    {"Organ 8", "Organ8", 1, 0.5f, nullptr},
    {"Organ 4", "Organ4", 1, 0.5f, nullptr},
    {"Organ 2", "Organ2", 1, 0.5f, nullptr},
    {"Organ 1", "Organ1", 1, 0.5f, nullptr},
    {"Organ I", "OrganI", 1, 1.0f, "on"},
    {"Organ II", "OrganII", 1, 0.0f, "off"},
    {"Organ Ensemble", "OrganEnsemble", 1, 0.0f, "off"},
    {"Organ Volume", "OrganVolume", 1, 0.5f, nullptr},
    {"Organ Pan", "OrganPan", 1, 0.5f, "Center"},
    {"Strings 8", "Strings8", 1, 1.0f, "on"},
    {"Strings 4", "Strings4", 1, 0.0f, "off"},
    {"Strings Ensemble", "StringsEnsemble", 1, 0.0f, "off"},
    {"Strings Volume", "StringsVolume", 1, 0.5f, nullptr},
    {"Strings Pan", "StringsPan", 1, 0.5f, "Center"},
    {"Strings Attack", "StringsAttack", 1, 0.0006f, "0%"},
    {"Velocity", "Velocity", 1, 0.0f, nullptr},
    {"Volume", "Volume", 1, 0.5f, nullptr},
    {"Bias", "Bias", 1, 0.5f, nullptr},
    {"Poly Attack", "PolyAttack", 1, 0.06f, "6%"},
    {"Release", "Release", 1, 0.15f, "15%"},
    {"Envelope Mode", "EnvelopeMode", 1, 0.0f, "KILL"},
    {"Ensemble Mode", "EnsembleMode", 1, 0.0f, "I"},
    {"Ensemble Rate", "EnsembleRate", 1, 0.5f, "1.00x"},
    {"ModWheel Vibrato", "ModWheelVibrato", 1, 1.0f, nullptr},
    {"ModWheel Tone", "ModWheelTone", 1, 0.0f, nullptr},
    {"Bypass", "Bypass", 1, 1.0f, "on"},
    {"Key Tuning C", "KeyTuningC", 1, 0.5f, "0"},
    {"Key Tuning C#", "KeyTuningC#", 1, 0.5f, "0"},
    {"Key Tuning D", "KeyTuningD", 1, 0.5f, nullptr},
    {"Key Tuning D#", "KeyTuningD#", 1, 0.5f, nullptr},
    {"Key Tuning E", "KeyTuningE", 1, 0.5f, nullptr},
    {"Key Tuning F", "KeyTuningF", 1, 0.5f, nullptr},
    {"Key Tuning F#", "KeyTuningF#", 1, 0.5f, nullptr},
    {"Key Tuning G", "KeyTuningG", 1, 0.5f, nullptr},
    {"Key Tuning G#", "KeyTuningG#", 1, 0.5f, nullptr},
    {"Key Tuning A", "KeyTuningA", 1, 0.5f, nullptr},
    {"Key Tuning A#", "KeyTuningA#", 1, 0.5f, nullptr},
    {"Key Tuning B", "KeyTuningB", 1, 0.5f, "0"},
    {"Master Tune", "MasterTune", 1, 0.5f, "440.0Hz"},
    {"Oscillators Drift Rate", "OscillatorsDriftRate", 1, 0.0f, "0.001Hz"},
    {"Oscillators Drift Amount", "OscillatorsDriftAmount", 1, 0.0f, nullptr},
    {"Drive Amount", "DriveAmount", 2, 0.5f, nullptr},
    {"Drive Mix", "DriveMix", 2, 0.5f, nullptr},
    {"Drive Tone", "DriveTone", 2, 1.0f, nullptr},
    {"Drive Enable", "DriveEnable", 2, 0.0f, "off"},
    {"Echo Rate", "EchoRate", 1, 0.5f, "1/8"},
    {"Echo Feedback", "EchoFeedback", 1, 0.5f, nullptr},
    {"Echo Mix", "EchoMix", 1, 0.5f, nullptr},
    {"Echo Sync", "EchoSync", 1, 1.0f, "on"},
    {"Echo Enable", "EchoEnable", 1, 0.0f, "off"},
    {"Spring PreDelay", "SpringPreDelay", 1, 0.0f, "0 ms"},
    {"Spring Tone", "SpringTone", 1, 0.5f, nullptr},
    {"Spring Mix", "SpringMix", 1, 0.5f, nullptr},
    {"Spring Enable", "SpringEnable", 1, 0.0f, "off"},
    {"Phaser Rate", "PhaserRate", 2, 0.5f, "0.45Hz"},
    {"Phaser Feedback", "PhaserFeedback", 2, 0.5f, "off"},
    {"Phaser Mix", "PhaserMix", 2, 0.5f, nullptr},
    {"Phaser Enable", "PhaserEnable", 2, 0.0f, "off"},
    {"Transpose", "Transpose", 2, 0.0f, "OFF"},
};
} // namespace

// Every parameter is checked against its row by position, so the table doubles as the expected
// creation order.
TEST_F(KV41ProcessorConstruction, SixtyFourParametersInCreationOrderWithTheirDefaults)
{
    KV41Processor processor;
    const auto& parameters = processor.getParameters();
    // Both assertions must pass before the loop: together they keep kParameterTable[i] inside the
    // table for every i the loop reaches.
    ASSERT_EQ(parameters.size(), KV41Processor::kNumParameters);
    ASSERT_EQ(std::size(kParameterTable), static_cast<size_t>(KV41Processor::kNumParameters));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = kParameterTable[i];
        // A parameter that is not a RangedAudioParameter fails here with its row's name, instead
        // of being dereferenced as null.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr) << row.name;

        EXPECT_EQ(parameter->getName(64), row.name);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getVersionHint(), row.version) << row.name;
        // getValue shows that the instance starts at the default, and getDefaultValue below shows
        // that the default is also declared to the host.
        EXPECT_NEAR(parameter->getValue(), row.defaultNormalised, 1.0e-6f) << row.name;
        EXPECT_NEAR(parameter->getDefaultValue(), row.defaultNormalised, 1.0e-6f) << row.name;
        EXPECT_FALSE(parameter->isMetaParameter()) << row.name;
        // Rows whose text is nullptr are checked for everything except their text.
        if (row.defaultText != nullptr)
        {
            EXPECT_EQ(parameter->getCurrentValueAsText(), row.defaultText) << row.name;
        }
    }

    // keyTunings[1] is the second key tuning, table index 32, so the array runs from C in key
    // order.
    EXPECT_EQ(processor.keyTunings[1]->getName(64), "Key Tuning C#");
    // The named members must point at the very objects in the parameter list: Bypass at index 30,
    // Transpose last at 63.
    EXPECT_EQ(processor.bypass, parameters[30]);
    EXPECT_EQ(processor.transpose, parameters[63]);
}

TEST_F(KV41ProcessorConstruction, FreshInstanceState)
{
    // createPluginFilter is the host's entry point; the cast shows it builds the product
    // processor.
    std::unique_ptr<juce::AudioProcessor> base(createPluginFilter());
    auto* processor = dynamic_cast<KV41Processor*>(base.get());
    ASSERT_NE(processor, nullptr);

    EXPECT_TRUE(processor->hasEditor());
    EXPECT_TRUE(processor->parametersChanged.load());
    EXPECT_EQ(processor->getPresetName(), "(Init)");
    EXPECT_EQ(processor->page.load(), 0);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor->getTotalNumInputChannels(), 0);
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());

    // The effect order starts as the identity order, both in the field and through the getter.
    EXPECT_EQ(processor->effectOrder, (KV41Processor::EffectOrder{0, 1, 2, 3}));
    EXPECT_EQ(processor->getEffectOrder(), (KV41Processor::EffectOrder{0, 1, 2, 3}));

    // One controller slot per parameter, and every controller slot starts unbound.
    EXPECT_EQ(processor->midiLearn.ccOfParameter.size(), 64u);
    for (const auto& slot : processor->midiLearn.parameterOfCc)
        EXPECT_EQ(slot.load(), -1);

    // Both settings files are created; no MIDI-learn file appears.
    const auto settingsFolder = home.dataFolder().getChildFile("Settings");
    EXPECT_TRUE(settingsFolder.getChildFile("KAV-41.vts").existsAsFile());
    EXPECT_TRUE(settingsFolder.getChildFile("Vantreo.vts").existsAsFile());
    EXPECT_FALSE(settingsFolder.getChildFile("KAV-41.vml").exists());

    // The editor built by the processor must be the product editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    EXPECT_NE(dynamic_cast<KV41Editor*>(editor.get()), nullptr);
}

TEST_F(KV41ProcessorConstruction, InstancesShareOneImageCacheWhileAnyLives)
{
    // Removes the suite's own reference, so that only a and b hold the cache and the weak_ptr can
    // show that it goes when they do.
    TearDownTestSuite(); // let the instances below own the cache alone

    std::weak_ptr<SharedData> first;
    {
        KV41Processor a;
        KV41Processor b;
        EXPECT_NE(a.sharedData, nullptr);
        // Both instances share one cache object rather than each building its own.
        EXPECT_EQ(a.sharedData, b.sharedData);
        first = a.sharedData;
    }
    // Once the last holder is gone, the cache is freed.
    EXPECT_TRUE(first.expired());

    // A later instance gets a new cache instead of a null pointer.
    KV41Processor c;
    EXPECT_NE(c.sharedData, nullptr);

    // Puts back the suite's cache for the tests that follow.
    SetUpTestSuite();
}

TEST_F(KV41ProcessorConstruction, ArtworkIsDecodedWhenTheEditorFirstAsksForIt)
{
    TearDownTestSuite(); // a cache of this test's own, which no earlier test has read
    // Written before the processor exists, since the cache is expected to hold the brightness and
    // contrast read at construction.
    writeProductSettings("Brightness=\"0.2\" Contrast=\"-0.1\"");

    {
        KV41Processor processor;
        prepare(processor);
        // Four blocks of 256 samples with a chord: rendering audio alone must not decode the
        // artwork.
        playChord(processor, 4);
        ASSERT_NE(processor.sharedData, nullptr);
        EXPECT_FALSE(processor.sharedData->hasDecodedImages());
        EXPECT_FLOAT_EQ(processor.sharedData->getBrightness(), 0.2f);

        // Asking for an editor is what makes the cache decode its images.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        EXPECT_TRUE(processor.sharedData->hasDecodedImages());

        // Decoded with the brightness and contrast the settings asked for at construction.
        int size = 0;
        // The reference is built from the same raw PNG with the same adjustment, so any pixel
        // difference comes from the cache's own decoding. Bounds are checked first, so the loops
        // read only pixels that both images have.
        const char* png = BinaryData::getNamedResource("tiny_knob_png", size);
        const auto decoded = juce::ImageFileFormat::loadFrom(png, static_cast<size_t>(size));
        const auto expected = SharedData::applyBrightnessContrast(decoded, 0.2f, -0.1f);
        const auto shown = processor.sharedData->getImage("tiny_knob");
        ASSERT_EQ(shown.getBounds(), expected.getBounds());
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                ASSERT_EQ(shown.getPixelAt(x, y).getARGB(), expected.getPixelAt(x, y).getARGB()) << x << ", " << y;
    }

    SetUpTestSuite();
}

TEST_F(KV41ProcessorConstruction, ReadsTheMidiLearnMapOnceTheParametersExist)
{
    // The attribute KeyTuningC_sharp_ names the parameter with ID "KeyTuningC#". The file is
    // written before construction, so the map is read from disk.
    auto file = home.dataFolder().getChildFile("Settings/KAV-41.vml");
    file.getParentDirectory().createDirectory();
    file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_MidiLearn Tone=\"7\" "
                         "KeyTuningC_sharp_=\"9\"/>\r\n");

    const auto bytes = bytesOf(file);
    // A fixed earlier time shows a rewrite even if the rewritten bytes were identical.
    const auto modified = juce::Time(2001, 1, 1, 0, 0);
    ASSERT_TRUE(file.setLastModificationTime(modified));

    KV41Processor processor;
    EXPECT_EQ(processor.midiLearn.parameterOfCc[7].load(), 4); // Tone is the fifth parameter
    // 32 is the table index of Key Tuning C#.
    EXPECT_EQ(processor.midiLearn.parameterOfCc[9].load(), 32);
    EXPECT_EQ(processor.midiLearn.ccOfParameter[4], 7);

    // Reading is not a change: the shared file stays as it was, byte for byte.
    EXPECT_FALSE(processor.midiLearn.changed);
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_EQ(file.getLastModificationTime(), modified);
}

TEST_F(KV41ProcessorConstruction, BusLayouts)
{
    // With in equal to 0, a disabled input bus is added. A positive in or any out is a channel
    // count.
    struct Case
    {
        int in, out; // -1: no such bus
        bool accepted;
    };
    // Mono or stereo output with no input bus is accepted, and so is stereo with a disabled input.
    // Any enabled input, a missing output bus or three outputs is refused.
    const Case cases[] = {{-1, 2, true},   {-1, 1, true},  {0, 2, true}, {1, 2, false},
                          {-1, -1, false}, {-1, 3, false}, {2, 2, false}};

    KV41Processor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.in >= 0)
            layout.inputBuses.add(c.in == 0 ? juce::AudioChannelSet::disabled()
                                            : juce::AudioChannelSet::canonicalChannelSet(c.in));
        if (c.out >= 0)
            layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(c.out));

        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.accepted) << "in " << c.in << " out " << c.out;
    }
}

TEST_F(KV41ProcessorConstruction, GlobalSettingsAreTakenOverAndLimited)
{
    struct Case
    {
        const char* attributes;
        double windowSize;
        int midiChannel;
        bool globalTuning, bbdNoise;
        float brightness, contrast;
    };
    // Expected values after construction. Window size is clamped to 0.5–2.0 (0.25 gives 0.5, 3
    // gives 2.0, 1.5 is kept). Brightness and contrast are clamped to ±0.5 (0.8 gives 0.5, -2
    // gives -0.5). A MIDI channel is kept only from 1 to 16; 0, 17, -5 and 99 give -1, as does no
    // attribute.
    const Case cases[] = {
        {"", 1.0, -1, false, true, 0.0f, 0.0f},
        // Outside input: a value the clamps cannot hold or the channel filter cannot match takes the default.
        {"WindowSize=\"nan\" Brightness=\"inf\" Contrast=\"-inf\"", 1.0, -1, false, true, 0.0f, 0.0f},
        {"WindowSize=\"inf\" Brightness=\"nan\" Contrast=\"NaN\"", 1.0, -1, false, true, 0.0f, 0.0f},
        {"MIDIchannel=\"16\"", 1.0, 16, false, true, 0.0f, 0.0f},
        {"MIDIchannel=\"1\"", 1.0, 1, false, true, 0.0f, 0.0f},
        {"MIDIchannel=\"17\"", 1.0, -1, false, true, 0.0f, 0.0f},
        {"MIDIchannel=\"0\"", 1.0, -1, false, true, 0.0f, 0.0f},
        {"MIDIchannel=\"-5\"", 1.0, -1, false, true, 0.0f, 0.0f},
        {"WindowSize=\"0.25\" MIDIchannel=\"99\" GlobalTuning=\"1\" BBDNoise=\"0\"", 0.5, -1, true, false, 0.0f, 0.0f},
        {"WindowSize=\"3\" Brightness=\"0.8\" Contrast=\"-2\"", 2.0, -1, false, true, 0.5f, -0.5f},
        {"WindowSize=\"1.5\" Brightness=\"-0.25\"", 1.5, -1, false, true, -0.25f, 0.0f},
    };

    for (const auto& c : cases)
    {
        // Each case rewrites the file before constructing, since the settings are read during
        // construction.
        writeProductSettings(c.attributes);
        KV41Processor processor;

        EXPECT_EQ(processor.windowSize, c.windowSize) << c.attributes;
        EXPECT_EQ(processor.midiChannel, c.midiChannel) << c.attributes;
        EXPECT_EQ(processor.globalTuning, c.globalTuning) << c.attributes;
        EXPECT_EQ(processor.bbdNoise, c.bbdNoise) << c.attributes;
        EXPECT_FLOAT_EQ(processor.brightness, c.brightness) << c.attributes;
        EXPECT_FLOAT_EQ(processor.contrast, c.contrast) << c.attributes;
        // No case sets it, so it stays at its default in every row.
        EXPECT_FALSE(processor.leftHandedMouse);
        // The shared cache must receive the same clamped brightness and contrast as the processor.
        EXPECT_FLOAT_EQ(processor.sharedData->getBrightness(), c.brightness) << c.attributes;
        EXPECT_FLOAT_EQ(processor.sharedData->getContrast(), c.contrast) << c.attributes;
    }
}

TEST(KV41ParameterFormats, ValueToText)
{
    struct Case
    {
        juce::String text;
        const char* expected;
    };
    using F = KV41ParameterFormats;
    const Case cases[] = {
        {F::ensembleRateText(0.0f), "0.10x"},    {F::ensembleRateText(0.5f), "1.00x"},
        {F::ensembleRateText(1.0f), "4.00x"},    {F::keyTuningText(0.0f), "-100"},
        {F::keyTuningText(0.5f), "0"},           {F::keyTuningText(1.0f), "+100"},
        {F::keyTuningText(0.5025f), "+0"},       {F::keyTuningText(0.4985f), "0"},
        {F::masterTuneText(0.5f), "440.0Hz"},    {F::masterTuneText(0.0f), "420.0Hz"},
        {F::preDelayText(0.0f), "0 ms"},         {F::preDelayText(1.0f), "500 ms"},
        {F::echoRateText(0.0f, true), "2 BARS"}, {F::echoRateText(0.5f, true), "1/8"},
        {F::echoRateText(1.0f, true), "1/64T"},  {F::echoRateText(0.0f, false), "1.0sec"},
        {F::echoRateText(0.5f, false), "500ms"}, {F::echoRateText(0.9f, false), "100ms"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// Parsing inverts the same scales and clamps. "+25" gives 0.5 + 25/200 = 0.625, and "450" Hz gives
// 0.75 on the 420 Hz-per-0 and 440 Hz-per-0.5 scale. An ensemble rate of "2.5" sits at 0.75,
// midway between 1.00x at 0.5 and 4.00x at 1. Synced divisions match without regard to case, and
// an unknown one gives 0.5, the 1/8 position.
TEST(KV41ParameterFormats, TextToValue)
{
    struct Case
    {
        float value, expected;
        const char* what;
    };
    using F = KV41ParameterFormats;
    const Case cases[] = {
        {F::ensembleRateValue("2.5"), 0.75f, "ensemble 2.5"},
        {F::ensembleRateValue("0.1x"), 0.0f, "ensemble 0.1"},
        {F::ensembleRateValue("9"), 1.0f, "ensemble clamps"},
        {F::keyTuningValue("+25"), 0.625f, "key +25"},
        {F::keyTuningValue("-300"), 0.0f, "key clamps"},
        {F::masterTuneValue("450"), 0.75f, "master 450"},
        {F::preDelayValue("250 ms"), 0.5f, "pre-delay 250"},
        {F::echoRateValue("1/4t", true), 0.45f, "echo 1/4t"},
        {F::echoRateValue("1 BARS", true), 0.5f, "echo unknown division"},
        {F::echoRateValue("2 bars", true), 0.0f, "echo 2 bars"},
        {F::echoRateValue("1000", false), 0.0f, "echo 1000 ms"},
        {F::echoRateValue("1.0sec", false), 0.0f, "echo 1.0sec"},
        {F::echoRateValue("1", false), 1.0f, "echo 1 ms"},
    };

    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, 1.0e-5f) << c.what;
}

// The same normalised echo rate reads and parses as a note division or as a time, depending on the
// current echo sync value.
TEST_F(KV41ProcessorConstruction, EchoRateTextFollowsEchoSync)
{
    KV41Processor processor;
    processor.echoRate->setValueNotifyingHost(0.5f);

    EXPECT_EQ(processor.echoRate->getCurrentValueAsText(), "1/8");
    EXPECT_NEAR(processor.echoRate->getValueForText("1/4T"), 0.45f, 1.0e-6f);

    // Only echo sync changes here, yet echo rate's text and parsing switch to milliseconds.
    processor.echoSync->setValueNotifyingHost(0.0f);
    EXPECT_EQ(processor.echoRate->getCurrentValueAsText(), "500ms");
    EXPECT_NEAR(processor.echoRate->getValueForText("1.0sec"), 0.0f, 1.0e-6f);
}
