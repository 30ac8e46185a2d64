// The state element in the host blob, the clipboard text, preset files and the init preset.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

namespace
{
using kav41test::ProcessorTest;

// Fixture for the state tests. Its helpers build host blobs, take snapshots of parameter values,
// override attributes of a fresh state element and place files under the data folder's
// Presets/KAV-41 tree.
class KV41ProcessorState : public ProcessorTest
{
protected:
    // Packs the element with JUCE's copyXmlToBinary, the framing a host blob is expected to carry.
    // The tests can therefore hand setStateInformation an element they built or edited themselves.
    static juce::MemoryBlock wrap(const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(xml, block);
        return block;
    }

    // Records the normalised values in getParameters order. Two processors compare equal only when
    // every parameter matches at the same index.
    static std::vector<float> values(KV41Processor& processor)
    {
        std::vector<float> result;
        for (auto* parameter : processor.getParameters())
            result.push_back(parameter->getValue());
        return result;
    }

    // A state element of this instance with some attributes overridden.
    static juce::XmlElement stateWith(KV41Processor& processor,
                                      std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        // Starts from the processor's current state, so any attribute that is not overridden keeps
        // the value this instance already holds.
        auto xml = processor.createStateXml();
        for (const auto& [name, value] : attributes)
            xml.setAttribute(name, value);
        return xml;
    }

    juce::File presetFile(const juce::String& relativePath) const
    {
        // Every preset path in these tests resolves under the fixture's data folder, for example
        // "User/Order.vtp" or "Factory/(Init).vtp".
        return home.dataFolder().getChildFile("Presets/KAV-41").getChildFile(relativePath);
    }

    // Moves a handful of parameters, a sharp key tuning and a choice among them, and the effect order.
    static void changeSomething(KV41Processor& processor)
    {
        set(processor, "Organ 8", 0.125f);
        set(processor, "Key Tuning C#", 0.8f);
        set(processor, "Vibrato Wave", 0.0f);
        set(processor, "Envelope Mode", 1.0f);
        set(processor, "Phaser Rate", 0.3f);
        set(processor, "Echo Enable", 1.0f);
        set(processor, "Master Tune", 0.123456f);
        // A full permutation, so the setter keeps it. The tests then expect this reversed order,
        // not the default 0,1,2,3.
        processor.setEffectOrder({3, 2, 1, 0});
    }
};
} // namespace

TEST_F(KV41ProcessorState, ElementCarriesEveryParameterTheVersionAndTheOrder)
{
    KV41Processor processor;
    const auto xml = processor.createStateXml();

    EXPECT_EQ(xml.getTagName(), "KAV-41_SETTINGS");
    // There are 64 parameter attributes, one Version attribute and Module0 to Module3. Module0
    // sits at index 65 and the last parameter at 63, so Version takes index 64.
    ASSERT_EQ(xml.getNumAttributes(), 64 + 1 + 4);

    const char* expectedFirst[] = {"VibratoDepth", "VibratoRate", "VibratoDelayTime", "VibratoWave", "Tone"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(xml.getAttributeName(i), expectedFirst[i]);

    // Attribute names are parameter names with the spaces dropped and '#' spelled out. "Key Tuning
    // C#" becomes KeyTuningC_sharp_ and "Organ 8" becomes Organ8.
    EXPECT_EQ(xml.getAttributeName(32), "KeyTuningC_sharp_");
    EXPECT_EQ(xml.getAttributeName(63), "Transpose");
    // Choice parameters are written as their choice text, not as a number.
    EXPECT_EQ(xml.getStringAttribute("VibratoWave"), "SINE");
    EXPECT_EQ(xml.getStringAttribute("EnvelopeMode"), "KILL");
    EXPECT_EQ(xml.getStringAttribute("Version"), "1.1.0");
    EXPECT_EQ(xml.getAttributeName(65), "Module0");
    EXPECT_EQ(xml.getIntAttribute("Module3"), 3);
    // The element built here carries no framework attributes: Preset, ParameterLock and Page
    // appear only in the host blob.
    EXPECT_FALSE(xml.hasAttribute("Preset"));

    const auto text = processor.createStateText();
    EXPECT_TRUE(text.startsWith("<?xml"));
    // The text form has an XML declaration and uses CRLF line endings.
    EXPECT_TRUE(text.contains("\r\n"));
}

TEST_F(KV41ProcessorState, HostBlobRoundTripIntoASecondInstance)
{
    KV41Processor first;
    changeSomething(first);
    first.setPresetName("/somewhere/Bright.vtp");
    first.setLockedParameters({"Organ 8", "Tone"});
    // The page index travels in the host blob together with the preset name and the locked names.
    first.page.store(2);

    juce::MemoryBlock blob;
    first.getStateInformation(blob);

    KV41Processor second;
    second.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    EXPECT_EQ(values(second), values(first));
    EXPECT_EQ(second.getEffectOrder(), (KV41Processor::EffectOrder{3, 2, 1, 0}));
    EXPECT_EQ(second.getPresetName(), "/somewhere/Bright.vtp");
    EXPECT_EQ(second.getLockedParameters(), juce::StringArray({"Organ 8", "Tone"}));
    // The lock is also readable as one string, with the locked names joined by '|' in the order
    // they were given.
    EXPECT_EQ(second.getParameterLock(), "Organ 8|Tone");
    EXPECT_EQ(second.page.load(), 2);
    // A successful restore raises the parametersChanged flag.
    EXPECT_TRUE(second.parametersChanged.load());
}

TEST_F(KV41ProcessorState, ForeignOrBrokenBlobsChangeNothing)
{
    KV41Processor processor;
    changeSomething(processor);
    processor.setPresetName("kept");
    processor.setLockedParameters({"Tone"});
    processor.page.store(1);
    const auto before = values(processor);

    juce::XmlElement foreign("OTHER_PLUGIN_STATE");
    foreign.setAttribute("Organ8", 1.0);
    const auto foreignBlob = wrap(foreign);
    // Bytes that do not form a framed XML blob.
    const char randomBytes[] = {'\x13', '\x77', '\0', '\x80', 'x', 'y'};

    processor.setStateInformation(foreignBlob.getData(), static_cast<int>(foreignBlob.getSize()));
    processor.setStateInformation(randomBytes, sizeof(randomBytes));
    // A null pointer with size zero must also be ignored without touching any state.
    processor.setStateInformation(nullptr, 0);

    EXPECT_EQ(values(processor), before);
    EXPECT_EQ(processor.getPresetName(), "kept");
    EXPECT_EQ(processor.getParameterLock(), "Tone");
    EXPECT_EQ(processor.page.load(), 1);
    EXPECT_EQ(processor.getEffectOrder(), (KV41Processor::EffectOrder{3, 2, 1, 0}));
    // Rejecting a blob must not leave the processor suspended.
    EXPECT_FALSE(processor.isSuspended());
}

TEST_F(KV41ProcessorState, BlobWithoutTheFrameworkAttributesClearsThem)
{
    KV41Processor processor;
    processor.setPresetName("old");
    processor.setLockedParameters({"Tone"});
    processor.page.store(2);

    // Fed back as a host blob, this element has no Preset, ParameterLock or Page. Restoring it
    // resets all three instead of keeping the old values.
    const auto blob = wrap(processor.createStateXml());
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    EXPECT_EQ(processor.getPresetName(), "");
    EXPECT_TRUE(processor.getLockedParameters().isEmpty());
    // A missing Page reads as 0.
    EXPECT_EQ(processor.page.load(), 0);
}

TEST_F(KV41ProcessorState, ReaderRulesForOddValues)
{
    struct Case
    {
        const char* attribute;
        const char* text; // nullptr: attribute removed
        const char* parameter;
        float expected;
    };
    // Values are clamped into 0 to 1, and a missing or NaN value gives the default. Text that is
    // not a number reads as 0, while 1e300 is out of float range and gives the default. Choice
    // text must match exactly, or the first choice is taken. Organ 8 defaults to 0.5 and Envelope
    // Mode to its first choice.
    const Case cases[] = {
        {"Organ8", "2.5", "Organ 8", 1.0f},
        {"Organ8", "-1", "Organ 8", 0.0f},
        {"Organ8", nullptr, "Organ 8", 0.5f},            // missing: default
        {"Organ8", "nan", "Organ 8", 0.5f},              // NaN: default
        {"Organ8", "abc", "Organ 8", 0.0f},              // not a number: 0
        {"Organ8", "1e300", "Organ 8", 0.5f},            // beyond float: default
        {"EnvelopeMode", "keep", "Envelope Mode", 0.0f}, // case-sensitive: first choice
        {"EnvelopeMode", "STANDARD", "Envelope Mode", 1.0f},
        {"EnvelopeMode", nullptr, "Envelope Mode", 0.0f},
        {"KeyTuningC_sharp_", "0.25", "Key Tuning C#", 0.25f},
    };

    for (const auto& c : cases)
    {
        // Organ 8 is set to 0.9 and Envelope Mode to 0.5 first, so a case that keeps the old value
        // can be told apart from one that reads or defaults.
        KV41Processor processor;
        set(processor, "Organ 8", 0.9f);
        set(processor, "Envelope Mode", 0.5f);

        auto xml = processor.createStateXml();
        if (c.text == nullptr)
            xml.removeAttribute(c.attribute);
        else
            xml.setAttribute(c.attribute, c.text);

        // The second argument false restores as a non-preset load. Even clamped or defaulted
        // values count as a successful read.
        EXPECT_TRUE(processor.setStateFromXml(&xml, false));
        EXPECT_NEAR(find(processor, c.parameter)->getValue(), c.expected, 1.0e-6f)
            << c.attribute << " = " << (c.text != nullptr ? c.text : "(missing)");
    }
}

TEST_F(KV41ProcessorState, EffectOrderFromTheModuleAttributesIsAPermutationOrTheDefault)
{
    using Order = KV41Processor::EffectOrder;
    // This is the order any rejected set of Module attributes falls back to.
    const Order fallback{0, 1, 2, 3};

    struct Case
    {
        const char* what;
        std::vector<const char*> modules; // "Module0".."Module3"; nullptr leaves the attribute out
        Order expected;
    };
    // Only four distinct ids in the range 0 to 3 are accepted. A duplicate, a negative or unknown
    // id, text or any missing attribute makes the whole order fall back to the default rather than
    // patching single slots.
    const Case cases[] = {
        {"reversed", {"3", "2", "1", "0"}, {3, 2, 1, 0}},
        {"rotated", {"1", "2", "3", "0"}, {1, 2, 3, 0}},
        {"a unit twice, one missing", {"3", "1", "2", "3"}, fallback},
        {"unknown id", {"0", "1", "2", "7"}, fallback},
        {"negative id", {"-1", "1", "2", "3"}, fallback},
        {"all the same", {"2", "2", "2", "2"}, fallback},
        {"not a number", {"spring", "1", "2", "0"}, fallback},
        {"one attribute only", {"3", nullptr, nullptr, nullptr}, fallback},
        {"no attributes", {nullptr, nullptr, nullptr, nullptr}, fallback},
    };

    for (const auto& c : cases)
    {
        // A fresh instance's element has every parameter at its default, so only the Module
        // attributes differ between cases.
        auto xml = KV41Processor().createStateXml();
        for (int slot = 0; slot < 4; ++slot)
        {
            // Removing first makes a nullptr entry leave the attribute out, instead of leaving the
            // value from createStateXml.
            xml.removeAttribute("Module" + juce::String(slot));
            if (c.modules[(size_t)slot] != nullptr)
                xml.setAttribute("Module" + juce::String(slot), c.modules[(size_t)slot]);
        }

        // The same element as a host blob, a preset file and pasted text.
        KV41Processor restored, preset, pasted;
        // Starting from 2,3,0,1 differs from both the default and every accepted case, so a path
        // that ignored the attributes would be caught.
        for (auto* p : {&restored, &preset, &pasted})
            p->setEffectOrder({2, 3, 0, 1});

        const auto blob = wrap(xml);
        restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

        const auto file = presetFile("User/Order.vtp");
        file.create();
        ASSERT_TRUE(xml.writeTo(file));
        preset.loadPresetFile(file);

        EXPECT_TRUE(pasted.setStateFromText(xml.toString()));

        EXPECT_EQ(restored.getEffectOrder(), c.expected) << c.what;
        EXPECT_EQ(preset.getEffectOrder(), c.expected) << c.what;
        EXPECT_EQ(pasted.getEffectOrder(), c.expected) << c.what;
    }

    // The setter the routing rack calls applies the same rule.
    KV41Processor processor;
    // Unit 3 appears twice and unit 0 is missing, so the setter replaces the whole order with the
    // default.
    processor.setEffectOrder({3, 1, 2, 3});
    EXPECT_EQ(processor.getEffectOrder(), fallback);
    processor.setEffectOrder({1, 0, 3, 2});
    EXPECT_EQ(processor.getEffectOrder(), (Order{1, 0, 3, 2}));
}

TEST_F(KV41ProcessorState, PresetLoadSkipsBypassLockedAndGloballyTunedParameters)
{
    struct Case
    {
        bool isPresetLoad, globalTuning;
        bool bypassLoaded, lockedLoaded, tuningLoaded, driftLoaded;
    };
    // In a preset load, Bypass and locked parameters are never loaded, and key tunings and drift
    // are skipped while global tuning is on. In a non-preset load everything is taken. Master Tune
    // loads in every case.
    const Case cases[] = {
        {true, false, false, false, true, true},
        {true, true, false, false, false, false},
        {false, true, true, true, true, true},
    };

    for (const auto& c : cases)
    {
        KV41Processor processor;
        // Global tuning is a plain flag on the processor, read during the load.
        processor.globalTuning = c.globalTuning;
        processor.setLockedParameters({"Organ 8"});

        auto xml = stateWith(processor, {{"Bypass", "0"},
                                         {"Organ8", "0.25"},
                                         {"KeyTuningC_sharp_", "0.75"},
                                         {"OscillatorsDriftAmount", "0.5"},
                                         {"MasterTune", "0.75"}});
        // The return value is ignored because only the per-parameter outcome is checked here.
        processor.setStateFromXml(&xml, c.isPresetLoad);

        const auto what = ::testing::Message() << "preset load " << c.isPresetLoad << " global " << c.globalTuning;
        EXPECT_EQ(processor.bypass->getValue(), c.bypassLoaded ? 0.0f : 1.0f) << what;
        // Organ 8 is locked, so it keeps its default 0.5 whenever the load counts as a preset
        // load.
        EXPECT_EQ(processor.organ8->getValue(), c.lockedLoaded ? 0.25f : 0.5f) << what;
        EXPECT_EQ(processor.keyTunings[1]->getValue(), c.tuningLoaded ? 0.75f : 0.5f) << what;
        // The drift amount defaults to 0.0, so 0.5 shows that the attribute was taken.
        EXPECT_EQ(processor.driftAmount->getValue(), c.driftLoaded ? 0.5f : 0.0f) << what;
        EXPECT_EQ(processor.masterTune->getValue(), 0.75f) << what;
    }
}

TEST_F(KV41ProcessorState, PasteRestoresEverythingButTheFrameworkAttributes)
{
    KV41Processor first;
    changeSomething(first);
    first.setPresetName("first");
    const auto text = first.createStateText();

    // The bypass is changed after the text was taken, so the paste below has to bring it back.
    first.bypass->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(first.setStateFromText(text));
    // Pasting takes Bypass from the text, unlike a preset load, which leaves it alone.
    EXPECT_EQ(first.bypass->getValue(), 1.0f);

    KV41Processor second;
    second.setPresetName("second");
    second.setLockedParameters({"Tone"});
    EXPECT_TRUE(second.setStateFromText(text));
    EXPECT_EQ(values(second), values(first));
    EXPECT_EQ(second.getEffectOrder(), (KV41Processor::EffectOrder{3, 2, 1, 0}));
    // Pasting keeps this instance's preset name and lock and takes every parameter and the effect
    // order from the text.
    EXPECT_EQ(second.getPresetName(), "second");
    EXPECT_EQ(second.getParameterLock(), "Tone");

    const auto before = values(second);
    // Text that does not parse, or that has a foreign root, returns false and leaves every value
    // as it was.
    EXPECT_FALSE(second.setStateFromText("not xml at all"));
    EXPECT_FALSE(second.setStateFromText("<OTHER Organ8=\"1\"/>"));
    EXPECT_EQ(values(second), before);
}

TEST_F(KV41ProcessorState, SavedPresetLoadsIntoAnotherInstance)
{
    KV41Processor first;
    changeSomething(first);
    const auto file = presetFile("User/Pads/Bright.vtp");

    // An empty string means success. Saving does not rename the current preset, which stays
    // "(Init)".
    EXPECT_EQ(first.savePresetFile(file), "");
    EXPECT_EQ(first.getPresetName(), "(Init)");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml"));
    // A saved file carries none of the framework attributes.
    EXPECT_FALSE(text.contains("Preset=") || text.contains("ParameterLock=") || text.contains("Page="));

    KV41Processor second;
    second.loadPresetFile(file);
    EXPECT_EQ(values(second), values(first));
    // Loading a preset file sets the preset name to the file's full path.
    EXPECT_EQ(second.getPresetName(), file.getFullPathName());
}

TEST_F(KV41ProcessorState, SaveFailuresAreReported)
{
    KV41Processor processor;

    const auto notAFolder = home.dataFolder().getChildFile("plain.txt");
    notAFolder.replaceWithText("x");
    const auto aFolder = home.dataFolder().getChildFile("Folder.vtp");
    aFolder.getChildFile("inside").createDirectory();

    // The parent path is a plain file, so no preset can be created beneath it.
    EXPECT_EQ(processor.savePresetFile(notAFolder.getChildFile("Preset.vtp")), KV41Processor::saveErrorMessage());
    // The target is an existing folder, which cannot be replaced by a file.
    EXPECT_EQ(processor.savePresetFile(aFolder), KV41Processor::saveErrorMessage());

    // An older marked file whose replacement cannot be written (the temporary file beside it would get a name longer
    // than the file system allows) must not be taken for a successful save.
    const auto longName = home.dataFolder().getChildFile(juce::String::repeatedString("p", 251) + ".vtp");
    // The file name is 251 letters plus ".vtp", 255 characters in all. It starts as a marked file
    // whose content the failed save must leave in place.
    ASSERT_TRUE(longName.appendText("<?xml version=\"1.0\"?><KAV-41_SETTINGS/>"));
    EXPECT_EQ(processor.savePresetFile(longName), KV41Processor::saveErrorMessage());
    // The original content is still there after the failed save.
    EXPECT_TRUE(longName.loadFileAsString().endsWith("<KAV-41_SETTINGS/>"));
}

TEST_F(KV41ProcessorState, RejectedPresetFilesChangeNeitherValuesNorName)
{
    KV41Processor processor;
    const auto good = processor.createStateText();
    const auto folder = home.dataFolder().getChildFile("Rejected");
    folder.createDirectory();

    struct Case
    {
        const char* name;
        juce::String content; // empty: a 0-byte file
    };
    const juce::String padding = juce::String::repeatedString(" ", 4100);
    // Each case is rejected for a different reason: no bytes at all, no XML declaration, a
    // declaration pushed behind 4100 leading spaces, a foreign root and a declaration with no
    // element after it.
    const Case cases[] = {
        {"empty.vtp", {}},
        {"unmarked.vtp", good.fromFirstOccurrenceOf("?>", false, false)},
        {"late-marker.vtp", padding + good},
        {"other-root.vtp", "<?xml version=\"1.0\"?><OTHER Organ8=\"1\"/>"},
        {"broken.vtp", "<?xml version=\"1.0\"?> no element here"},
    };

    set(processor, "Organ 8", 0.3f);
    // Organ 8 is moved to 0.3 before the snapshot, so a load that reset values to the defaults
    // would also be seen.
    const auto before = values(processor);

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile(c.name);
        file.replaceWithText(c.content);
        processor.loadPresetFile(file);
        EXPECT_EQ(values(processor), before) << c.name;
        // A rejected file does not rename the preset either.
        EXPECT_EQ(processor.getPresetName(), "(Init)") << c.name;
    }

    // Neither a folder nor a missing path is loaded as a preset.
    processor.loadPresetFile(folder);
    processor.loadPresetFile(folder.getChildFile("missing.vtp"));
    EXPECT_EQ(values(processor), before);
    EXPECT_EQ(processor.getPresetName(), "(Init)");
}

// A preset from outside (an imported archive) is parsed from its own bytes: a document type naming a pipe, a device or
// another file is never opened, so loading it neither hangs nor reads that file, and the state in it still loads.
TEST_F(KV41ProcessorState, PresetsNamingOtherFilesLoadWithoutOpeningThem)
{
    KV41Processor processor;
    set(processor, "Organ 8", 0.7f);
    // An entity the document does not declare makes the parser look for the named document type.
    const auto state = processor.createStateText()
                           .fromFirstOccurrenceOf("?>", false, false)
                           .replaceFirstOccurrenceOf(" ", " Note=\"&outside;\" ");
    set(processor, "Organ 8", 0.3f);

    const auto folder = home.dataFolder().getChildFile("Outside");
    folder.createDirectory();
    const auto pipe = folder.getChildFile("pipe");
    // A named pipe blocks any reader until a writer opens it, so opening it while parsing would
    // hang the load.
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // /dev/zero never ends, so reading it as the document type would never finish.
    for (const auto& target : {pipe.getFullPathName(), juce::String("/dev/zero")})
    {
        SCOPED_TRACE(target);
        const auto file = folder.getChildFile("named.vtp");
        ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\"?><!DOCTYPE KAV-41_SETTINGS SYSTEM \"" + target + "\">" +
                                         state));

        // The watchdog bounds the load, so a blocking open makes the test fail instead of stalling
        // the suite.
        const kav41test::TestWatchdog watchdog(("loading a preset naming " + target).toStdString(), 30);
        processor.loadPresetFile(file);
        // The state inside still loads, and the DOCTYPE and the undeclared entity do not make the
        // file be rejected.
        EXPECT_NEAR(find(processor, "Organ 8")->getValue(), 0.7f, 1e-6f);
        EXPECT_EQ(processor.getPresetName(), file.getFullPathName());
        set(processor, "Organ 8", 0.3f);
    }
}

TEST_F(KV41ProcessorState, FileMarkers)
{
    const juce::uint8 bytes[] = {10, 60, 0, 255};
    // The markers are compared as hex text of their bytes.
    EXPECT_EQ(KV41Processor::hexOfBytes(bytes, sizeof(bytes)), "a3c0ff");
    EXPECT_EQ(KV41Processor::saveMarker(), "3c3f786d6c");
    EXPECT_EQ(KV41Processor::loadMarker(), "3c3f78");
}

TEST_F(KV41ProcessorState, InitPresetSetsValuesAndDefaults)
{
    struct Case
    {
        bool globalTuning;
        float keyTuningC;
    };

    // The same init preset is read once with global tuning off and once with it on. With it on,
    // KeyTuningC is not taken and stays at 0.5.
    for (const auto c : {Case{false, 0.75f}, Case{true, 0.5f}})
    {
        if (c.globalTuning)
            writeProductSettings("GlobalTuning=\"1\"");

        {
            // The init preset is written out before the instance under test is constructed, since
            // that instance reads the file while it is built.
            KV41Processor author;
            auto xml = stateWith(author, {{"Organ8", "0.25"}, {"KeyTuningC", "0.75"}, {"Bypass", "0"}});
            const auto file = presetFile("Factory/(Init).vtp");
            file.create();
            ASSERT_TRUE(xml.writeTo(file));
        }

        KV41Processor processor;
        EXPECT_EQ(processor.organ8->getValue(), 0.25f);
        // The init preset sets both the values and the defaults that the parameters report.
        EXPECT_EQ(processor.organ8->getDefaultValue(), 0.25f);
        EXPECT_EQ(processor.keyTunings[0]->getValue(), c.keyTuningC);
        EXPECT_EQ(processor.keyTunings[0]->getDefaultValue(), c.keyTuningC);
        // Bypass stays at 1.0 even though the file says 0, because the init preset is loaded under
        // the preset-load rules.
        EXPECT_EQ(processor.bypass->getValue(), 1.0f);
        // The name becomes the init file's full path, not the literal "(Init)".
        EXPECT_EQ(processor.getPresetName(), presetFile("Factory/(Init).vtp").getFullPathName());
    }
}

TEST_F(KV41ProcessorState, WithoutInitPresetTheBuiltInDefaultsHold)
{
    KV41Processor processor;
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << parameter->getName(64);
    EXPECT_EQ(processor.getPresetName(), "(Init)");
}

TEST_F(KV41ProcessorState, RejectedInitPresetLeavesTheEffectUnitsSwitchedOff)
{
    // A rejected init preset leaves every switch where it was built; the off effect units must not play.
    withoutNoise();
    KV41Processor reference; // no init preset at all
    prepare(reference);
    // The renders below are compared for exact equality, sample by sample.
    const auto expected = playChord(reference, 24);
    // The reference must make sound, otherwise matching it would prove nothing.
    ASSERT_GT(expected.getMagnitude(0, 0, expected.getNumSamples()), 0.0f);

    struct Case
    {
        const char* name;
        juce::String text;
    };
    // One file lacks the XML declaration and one has no bytes. Both are rejected at construction.
    const Case cases[] = {{"unmarked", reference.createStateXml().toString().fromFirstOccurrenceOf("?>", false, false)},
                          {"empty", {}}};

    for (const auto& c : cases)
    {
        const auto file = presetFile("Factory/(Init).vtp");
        file.create();
        ASSERT_TRUE(file.replaceWithText(c.text));

        KV41Processor rejected;
        prepare(rejected);
        const auto render = playChord(rejected, 24);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < render.getNumSamples(); ++i)
                ASSERT_EQ(render.getSample(ch, i), expected.getSample(ch, i)) << c.name << " " << ch << " " << i;
    }
}

TEST_F(KV41ProcessorState, TheOneProgramIsNamedAfterTheCurrentPreset)
{
    KV41Processor processor;
    juce::AudioProcessor& host = processor;
    // The processor exposes exactly one program to the host.
    ASSERT_EQ(host.getNumPrograms(), 1);

    struct Case
    {
        juce::String presetName;
        const char* programName;
    };
    // The program name is the preset file's name without folder or extension. The init file's
    // path, the literal "(Init)" and an empty name all give "(Init)".
    const Case cases[] = {
        {"(Init)", "(Init)"},
        {presetFile("Factory/(Init).vtp").getFullPathName(), "(Init)"},
        {"/somewhere/Pads/Bright Strings.vtp", "Bright Strings"},
        {"", "(Init)"},
    };

    for (const auto& c : cases)
    {
        processor.setPresetName(c.presetName);
        EXPECT_EQ(host.getProgramName(0), c.programName) << c.presetName;
        // The current program is index 0, so asking for it by index gives the same name.
        EXPECT_EQ(host.getProgramName(host.getCurrentProgram()), c.programName) << c.presetName;
    }

    // A preset that loads renames the program.
    auto xml = processor.createStateXml();
    const auto file = presetFile("User/Warm Organ.vtp");
    file.create();
    ASSERT_TRUE(xml.writeTo(file));
    processor.loadPresetFile(file);
    // Loading the file sets the preset name to its path, and the program name follows from that
    // path.
    EXPECT_EQ(host.getProgramName(0), "Warm Organ");
}
