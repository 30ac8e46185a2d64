#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// JUCE's own message pump on Linux (what runDispatchLoopUntil runs; that call is compiled out without modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using presettest::LibraryFixture;

constexpr int kManyPresets = 3000;
constexpr int kOldPresets = 100;

// An archive of presets "Pads/Category c/Preset p.vtp" as the export writes them.
juce::File writeBankArchive(const juce::File& archive, int presetCount, const juce::String& text = "<S v=\"1\"/>")
{
    juce::ZipFile::Builder builder;
    for (int i = 0; i < presetCount; ++i)
        builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0,
                         "Pads/Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp",
                         juce::Time::getCurrentTime());

    archive.deleteFile();
    juce::FileOutputStream out(archive);
    builder.writeToStream(out, nullptr);
    return archive;
}

int countFilesBelow(const juce::File& folder)
{
    int count = 0;
    for (const auto& name : presettest::listEverything(folder))
        count += name.endsWith("/") ? 0 : 1;
    return count;
}

// Keeps every text the status line was given.
class StatusRecordingLibrary : public orvane::PresetLibrary
{
public:
    void setStatusText(const juce::String& text) override
    {
        PresetLibrary::setStatusText(text);
        texts.add(text);
    }

    juce::StringArray texts;
};

// The old bank goes whole, whatever the scanner skips in it, and a link in it is removed without following it.
TEST(PresetImport, ReplacingABankLeavesNoTemporaryWhateverTheBankHeld)
{
    LibraryFixture fixture;
    fixture.writePreset("Keys/k.vtp");
    fixture.writePreset("Pads/Old.vtp");
    const auto pads = fixture.presets.getChildFile("Pads");
    for (const auto* folder : {"...", "Warm/....", ".orvane-Leftover.importing", ".hidden"})
        presetpaths::literalDescendant(pads, folder).createDirectory();
    for (const auto* file : {".../x.vtp", "....", "Warm/..../y.vtp", ".orvane-Leftover.importing/z.vtp", ".hidden/w"})
        presetpaths::literalDescendant(pads, file).replaceWithText("old");
    ASSERT_EQ(mkfifo(pads.getChildFile("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    const auto outside = fixture.home.homeFolder().getChildFile("Outside");
    outside.getChildFile("keep.txt").create();
    ASSERT_EQ(symlink(outside.getFullPathName().toRawUTF8(), pads.getChildFile("link").getFullPathName().toRawUTF8()),
              0);

    orvane::PresetLibrary library;
    presettest::RecordedQuestions yes;
    yes.attachTo(library, true);
    LibraryFixture::scan(library);

    const auto archive = fixture.home.homeFolder().getChildFile("pads.zip");
    presettest::writeZip(archive, {{"Pads/New.vtp", "new"}});
    presettest::importChosenAndWait(library, archive);

    EXPECT_EQ(library.lastImportResult.getErrorMessage(), "");
    EXPECT_EQ(presettest::listEverything(fixture.presets),
              juce::StringArray({"Keys/", "Keys/k.vtp", "Pads/", "Pads/New.vtp"}));
    EXPECT_TRUE(outside.getChildFile("keep.txt").existsAsFile());
}

// The unpacking runs while the message loop goes on, and the status line counts the presets done.
TEST(PresetImport, UnpacksOffTheMessageThreadAndShowsProgress)
{
    LibraryFixture fixture;
    fixture.writePreset("Keys/k.vtp");
    StatusRecordingLibrary library;
    LibraryFixture::scan(library);
    const auto archive = writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);

    library.texts.clear();
    library.importChosenArchive(archive);
    EXPECT_TRUE(library.isImporting());
    EXPECT_EQ(library.statusText, "Importing presets... 0 of 3000");

    // A message posted now is handled while the import still runs.
    bool handled = false, importingWhenHandled = false;
    juce::MessageManager::callAsync(
        [&]
        {
            handled = true;
            importingWhenHandled = library.isImporting();
        });
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return handled; }));
    EXPECT_TRUE(importingWhenHandled);

    ASSERT_TRUE(presettest::waitForImport(library));
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }));

    // Progress only goes up and ends where the result begins.
    int lastDone = -1;
    const auto imported = library.texts.indexOf("Imported 3000 presets");
    ASSERT_GT(imported, 0);
    for (int i = 0; i < imported; ++i)
    {
        const auto& text = library.texts[i];
        if (text == "Scanning presets...")
            continue;
        ASSERT_TRUE(text.startsWith("Importing presets... ") && text.endsWith(" of 3000")) << text;
        const auto done = text.fromFirstOccurrenceOf("... ", false, false).getIntValue();
        EXPECT_GE(done, lastDone);
        lastDone = done;
    }

    EXPECT_EQ(library.selectedBank, "Pads");
    EXPECT_EQ(library.filteredIndices.size(), kManyPresets);
    EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kManyPresets);
    EXPECT_TRUE(presettest::temporariesBelow(fixture.presets).isEmpty());
}

enum class Moment
{
    unpacking,
    unpacked, // every preset written, the installation not yet run
    removingReplacedBank
};

struct DestroyCase
{
    const char* what;
    bool replacing;
    Moment moment;
};

// Destroying the library (the window closing) at any moment of an import leaves either the library as it was or the
// new bank whole, and never a temporary.
TEST(PresetImport, DestroyingTheLibraryMidImportLeavesNoTemporaryAndNoHalfBank)
{
    const DestroyCase cases[] = {
        {"new bank, unpacking", false, Moment::unpacking},
        {"replacing, unpacking", true, Moment::unpacking},
        {"new bank, unpacked", false, Moment::unpacked},
        {"replacing, unpacked", true, Moment::unpacked},
        {"replacing, removing the old bank", true, Moment::removingReplacedBank},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        if (c.replacing)
            for (int i = 0; i < kOldPresets; ++i)
                fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
        const auto archive = writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);
        const auto before = presettest::snapshotTree(fixture.presets);

        {
            orvane::PresetLibrary library;
            presettest::RecordedQuestions yes;
            yes.attachTo(library, true);
            LibraryFixture::scan(library);
            library.importChosenArchive(archive);
            ASSERT_TRUE(library.isImporting()) << c.what;

            if (c.moment == Moment::unpacked)
            {
                // Without the message loop the installation cannot run: wait for the last preset on disk.
                const auto staging = fixture.presets.getChildFile(".orvane-Pads.importing");
                const auto end = juce::Time::getMillisecondCounter() + 30000;
                while (countFilesBelow(staging) < kManyPresets && juce::Time::getMillisecondCounter() < end)
                    juce::Thread::sleep(5);
                ASSERT_EQ(countFilesBelow(staging), kManyPresets) << c.what;
            }
            else if (c.moment == Moment::removingReplacedBank)
            {
                ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.statusText.startsWith("Imported"); }));
                ASSERT_TRUE(library.isImporting()) << c.what;
            }
        }

        EXPECT_TRUE(presettest::temporariesBelow(fixture.presets).isEmpty()) << c.what;
        const auto pads = countFilesBelow(fixture.presets.getChildFile("Pads"));

        if (c.moment == Moment::removingReplacedBank)
        {
            EXPECT_EQ(pads, kManyPresets) << c.what;
            EXPECT_TRUE(fixture.presets.getChildFile("Pads/Category 0/Preset 0.vtp").existsAsFile()) << c.what;
        }
        else
        {
            EXPECT_EQ(presettest::snapshotTree(fixture.presets), before) << c.what;
        }
    }
}

// One import at a time: a second one while the first runs is refused, and works once it is done.
TEST(PresetImport, ASecondImportWaitsForTheFirst)
{
    LibraryFixture fixture;
    orvane::PresetLibrary library;
    juce::StringArray messages;
    library.messageHandler = [&](const juce::String& text) { messages.add(text); };
    LibraryFixture::scan(library);

    const auto first = writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);
    const auto second = fixture.home.homeFolder().getChildFile("keys.zip");
    presettest::writeZip(second, {{"Keys/k.vtp", "k"}});

    library.importChosenArchive(first);
    library.importChosenArchive(second);
    EXPECT_EQ(messages, juce::StringArray({"A preset import is still running"}));
    const PresetImportPlan plan{"Keys", fixture.presets.getChildFile("Keys"), "Keys"};
    EXPECT_EQ(library.importPresetArchive(second, plan, false).getErrorMessage(), "A preset import is still running");

    ASSERT_TRUE(presettest::waitForImport(library));
    EXPECT_FALSE(fixture.presets.getChildFile("Keys").exists());

    presettest::importChosenAndWait(library, second);
    EXPECT_EQ(fixture.presets.getChildFile("Keys/k.vtp").loadFileAsString(), "k");
    EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kManyPresets);
}

// A bank of the same name made while the presets were unpacked is not replaced without the question.
TEST(PresetImport, ABankMadeDuringTheImportIsNotOverwritten)
{
    LibraryFixture fixture;
    orvane::PresetLibrary library;
    juce::StringArray messages;
    library.messageHandler = [&](const juce::String& text) { messages.add(text); };
    LibraryFixture::scan(library);
    const auto archive = writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);

    library.importChosenArchive(archive);
    ASSERT_TRUE(library.isImporting());
    const auto mine = fixture.writePreset("Pads/Mine.vtp");
    const auto mineBefore = mine.loadFileAsString();

    ASSERT_TRUE(presettest::waitForImport(library));
    EXPECT_EQ(messages, juce::StringArray({"Preset bank already exists"}));
    EXPECT_EQ(library.lastImportResult.getErrorMessage(), "Preset bank already exists");
    EXPECT_EQ(presettest::listEverything(fixture.presets), juce::StringArray({"Pads/", "Pads/Mine.vtp"}));
    EXPECT_EQ(mine.loadFileAsString(), mineBefore);
}
} // namespace
