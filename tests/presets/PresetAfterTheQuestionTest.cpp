#include "PresetImportSupport.h"
#include "PresetSetAsideSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <utime.h>

// Replacing or deleting a bank removes what the library listed when it asked: a preset saved into the bank after the
// question is kept under the bank's name, listed, and the message says so.

namespace
{
using presettest::LibraryFixture;
using presettest::Operation;

constexpr int kArchivePresets = 300;
constexpr juce::int64 kLongAgoSeconds = 3600; // folder times set this far back: settled for any snapshot

enum class When
{
    beforeTheAnswer, // the question is shown
    afterTheAnswer,  // the answer is given, the work not yet done
    duringTheImport  // half-way through the unpacking
};

struct SavedAfterTheQuestionCase
{
    const char* what;
    Operation operation;
    When when;
    bool coarseClock; // the save leaves every folder's time as it was, and takes a listed preset's time and size
    const char* saved;
    // Set when saved is a listed preset (rated 3 when listed) that the save rewrites rated 4: the same size, in the
    // second it was listed with.
    std::optional<presettest::SameSecondRewrite> rewrite = std::nullopt;
};

// Sets the times of folder and the folders below it.
void setFolderTimes(const juce::File& folder, time_t seconds)
{
    const utimbuf times{seconds, seconds};
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findDirectories))
        utime(item.getFile().getFullPathName().toRawUTF8(), &times);
    utime(folder.getFullPathName().toRawUTF8(), &times);
}

// Writes the bytes of a listed preset at relativePath with its time, and leaves the folders' times as they were, as a
// file system with a coarse clock does within one tick.
void saveInTheSameTick(LibraryFixture& fixture, const juce::String& relativePath, const juce::File& sameAs,
                       time_t folderSeconds)
{
    const auto file = fixture.presets.getChildFile(relativePath);
    juce::MemoryBlock bytes;
    sameAs.loadFileAsData(bytes);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    file.setLastModificationTime(sameAs.getLastModificationTime());
    setFolderTimes(fixture.presets.getChildFile("Pads"), folderSeconds);
}

// What an operation that kept one preset saved after the question says.
juce::String keptOneMessage(Operation operation)
{
    return operation == Operation::replace ? "Imported 300 presets. Kept 1 preset saved into the bank during the import"
                                           : "Kept 1 preset saved into the bank during the deletion";
}

TEST(PresetAfterTheQuestion, APresetSavedAfterTheQuestionIsKeptAndReported)
{
    const SavedAfterTheQuestionCase cases[] = {
        {"replace, saved while asked", Operation::replace, When::beforeTheAnswer, false, "Pads/Mine.vtp"},
        {"replace, saved right after the answer", Operation::replace, When::afterTheAnswer, false, "Pads/Mine.vtp"},
        {"replace, saved in the question's clock tick", Operation::replace, When::duringTheImport, true,
         "Pads/Warm/Mine.vtp"},
        {"delete, saved while asked", Operation::remove, When::beforeTheAnswer, false, "Pads/Mine.vtp"},
        {"delete, saved before the commit", Operation::remove, When::afterTheAnswer, false, "Pads/Warm/Mine.vtp"},
        {"delete, saved in the question's clock tick", Operation::remove, When::beforeTheAnswer, true,
         "Pads/Warm/Mine.vtp"},
        {"replace, a listed preset rewritten in place in its second", Operation::replace, When::duringTheImport, false,
         "Pads/Rated.vtp", presettest::SameSecondRewrite::inPlace},
        {"replace, a listed preset replaced by a new file in its second", Operation::replace, When::afterTheAnswer,
         false, "Pads/Rated.vtp", presettest::SameSecondRewrite::throughRename},
        {"delete, a listed preset rewritten in place in its second", Operation::remove, When::afterTheAnswer, false,
         "Pads/Warm/Rated.vtp", presettest::SameSecondRewrite::inPlace},
        {"delete, a listed preset replaced by a new file in its second", Operation::remove, When::beforeTheAnswer,
         false, "Pads/Warm/Rated.vtp", presettest::SameSecondRewrite::throughRename},
        {"replace, a listed preset rewritten in place with its time set back", Operation::replace, When::afterTheAnswer,
         false, "Pads/Rated.vtp", presettest::SameSecondRewrite::timesRestored},
        {"delete, a listed preset rewritten in place with its time set back", Operation::remove, When::afterTheAnswer,
         false, "Pads/Warm/Rated.vtp", presettest::SameSecondRewrite::timesRestored},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        for (int i = 0; i < 20; ++i)
            fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
        const auto listed = fixture.writePreset("Pads/Warm/Soft.vtp");
        if (c.rewrite)
            fixture.writePreset(c.saved, 3, "mine");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto longAgo = (time_t)(juce::Time::currentTimeMillis() / 1000 - kLongAgoSeconds);
        setFolderTimes(fixture.presets.getChildFile("Pads"), longAgo);

        orvane::PresetLibrary library;
        LibraryFixture::scan(library);

        juce::String savedText;
        const auto save = [&]
        {
            if (c.rewrite)
                EXPECT_TRUE(presettest::rewriteInTheSameSecond(fixture.presets.getChildFile(c.saved), "rating=\"3\"",
                                                               "rating=\"4\"", *c.rewrite))
                    << c.what;
            else if (c.coarseClock)
                saveInTheSameTick(fixture, c.saved, listed, longAgo);
            else
                fixture.writePreset(c.saved, 4, "mine");
            savedText = fixture.presets.getChildFile(c.saved).loadFileAsString();
        };

        juce::StringArray messages;
        library.messageHandler = [&](const juce::String& text) { messages.add(text); };
        library.confirmHandler = [&](const juce::String& title, const juce::String&, std::function<void(bool)> onAnswer)
        {
            const bool last = title == "Overwrite Bank" || title == "Delete Bank";
            if (last && c.when == When::beforeTheAnswer)
                save();
            onAnswer(true);
            if (last && c.when == When::afterTheAnswer)
                save();
        };
        library.getImportHooks().afterEntry = [&](int done)
        {
            if (c.when == When::duringTheImport && done == kArchivePresets / 2)
                save();
        };

        if (c.operation == Operation::replace)
        {
            presettest::importChosenAndWait(library, archive);
            EXPECT_EQ(library.lastImportResult.getErrorMessage(), "") << c.what;
        }
        else
        {
            library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", false);
        }
        ASSERT_TRUE(LibraryFixture::pumpUntil(
            [&] { return !library.isImporting() && !library.isDeleting() && library.isScanReady; }))
            << c.what;

        // The save is where it was written, listed; the rest of the old bank is gone.
        const auto kept = fixture.presets.getChildFile(c.saved);
        EXPECT_EQ(kept.loadFileAsString(), savedText) << c.what;
        EXPECT_TRUE(std::any_of(library.presets.begin(), library.presets.end(),
                                [&](const PresetEntry& entry) { return entry.file == kept; }))
            << c.what;
        EXPECT_EQ(messages, juce::StringArray({keptOneMessage(c.operation)})) << c.what;
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/Old 3.vtp").exists()) << c.what;
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/Warm/Soft.vtp").exists()) << c.what;
        // A replace leaves the archive's presets ("Category c/Preset p.vtp"), whole, beside what it kept, and nothing
        // else.
        if (c.operation == Operation::replace)
        {
            const auto pads = fixture.presets.getChildFile("Pads");
            juce::StringArray expected{juce::String(c.saved).fromFirstOccurrenceOf("Pads/", false, false)};
            for (int i = 0; i < kArchivePresets; ++i)
            {
                const auto path = "Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp";
                expected.add(path);
                EXPECT_EQ(pads.getChildFile(path).loadFileAsString(), "<S v=\"1\"/>") << c.what << ": " << path;
            }
            juce::StringArray found;
            for (const auto& item :
                 juce::RangedDirectoryIterator(pads, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
                found.add(item.getFile().getRelativePathFrom(pads));
            expected.sort(false);
            found.sort(false);
            EXPECT_EQ(found, expected) << c.what;
        }
        EXPECT_TRUE(fixture.presets.getChildFile("Keys/k.vtp").existsAsFile()) << c.what;
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty()) << c.what;
        EXPECT_EQ(presettest::describeLists(library), presettest::describeFreshScan(library)) << c.what;
    }
}

// A replaced or deleted bank whose presets were all listed goes whole: nothing is kept and nothing is said beyond
// what the operation always says.
TEST(PresetAfterTheQuestion, WhatWasListedGoesWhole)
{
    for (const auto operation : {Operation::replace, Operation::remove})
    {
        LibraryFixture fixture;
        for (const auto* path : {"Pads/a.vtp", "Pads/Warm/b.vtp", "Pads/Warm/notes.txt", "Pads/Empty/", "Keys/k.vtp"})
            if (juce::String(path).endsWith("/"))
                fixture.presets.getChildFile(path).createDirectory();
            else
                fixture.writePreset(path);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);

        orvane::PresetLibrary library;
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);

        if (operation == Operation::replace)
            presettest::importChosenAndWait(library, archive);
        else
            library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", true);
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting() && library.isScanReady; }));

        const auto pads = fixture.presets.getChildFile("Pads");
        if (operation == Operation::replace)
        {
            EXPECT_EQ(yes.messages, juce::StringArray());
            EXPECT_EQ(library.statusText, "Imported 300 presets");
            EXPECT_FALSE(pads.getChildFile("a.vtp").exists());
            EXPECT_FALSE(pads.getChildFile("Empty").exists());
        }
        else
        {
            EXPECT_EQ(yes.messages, juce::StringArray());
            EXPECT_FALSE(pads.exists());
        }
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
    }
}
} // namespace

namespace
{
// A crash while a replaced bank is removed leaves a temporary that the next start's scan removes: the bank lists the
// imported presets alone and nothing is kept aside for the user to deal with.
TEST(PresetAfterTheQuestion, ACrashWhileTheReplacedBankIsRemovedLeavesWhatTheNextScanRemoves)
{
    LibraryFixture fixture;
    for (int i = 0; i < 20; ++i)
        fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
    const auto archive =
        presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
    const auto image = fixture.home.homeFolder().getChildFile("crash image");

    {
        orvane::PresetLibrary library;
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);
        library.getImportHooks().beforeRemoving = [&] { fixture.presets.copyDirectoryTo(image); };
        presettest::importChosenAndWait(library, archive);
        ASSERT_EQ(library.lastImportResult.getErrorMessage(), "");
    }

    ASSERT_TRUE(presettest::restoreCrashImage(image, fixture.presets));

    orvane::PresetLibrary restarted;
    juce::StringArray messages;
    restarted.messageHandler = [&](const juce::String& text) { messages.add(text); };
    LibraryFixture::scan(restarted);

    EXPECT_FALSE(messages.joinIntoString("\n").contains("Kept")) << messages.joinIntoString("\n");
    EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
    juce::StringArray listed, imported;
    for (const auto& entry : restarted.presets)
        listed.add(entry.key);
    for (int i = 0; i < kArchivePresets; ++i)
        imported.add("Pads/Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp");
    listed.sort(false);
    imported.sort(false);
    EXPECT_EQ(listed, imported);
}
} // namespace

namespace
{
// What a restarted library makes of a crash image.
enum class AfterCrash
{
    restoredWhole, // the folder is back under its name, with what was saved into it
    keptBeside,    // a backup lies beside the bank's name, kept and reported
    removed        // what was agreed is gone
};

struct CrashImageCase
{
    const char* what; // the rename just made
    Operation operation;
    AfterCrash after;
    bool oldListed;                // the bank's presets from before the question are listed
    bool importedListed;           // the archive's presets are listed
    juce::StringArray savedListed; // which of the presets saved after the question are listed
};

// A crash after any rename of a delete or a replace with presets saved after the question loses none of them and
// lists nothing twice: the next start's scan either brings the folder back whole and says so, or lacks only what was
// agreed to go; what it keeps aside it reports, and everything of the bank not yet renamed to be removed is on disk.
TEST(PresetAfterTheQuestion, ACrashAfterEachRenameLosesNoSavedPresetAndListsNothingTwice)
{
    constexpr int kImagePresets = 20;
    const char* const restored = "Restored \"Pads\" from the backup an interrupted operation left";
    const char* const keptBackup = "Kept the backup an interrupted operation left: ";
    const char* const removed = "Removed 1 item left by interrupted operations";
    const juce::StringArray oldPresets{"Pads/Old 0.vtp", "Pads/Old 1.vtp", "Pads/Old 2.vtp", "Pads/Warm/Soft.vtp"};
    const juce::StringArray savedPresets{"Pads/Mine.vtp", "Pads/Warm/Mine 2.vtp"};
    const juce::StringArray firstMoved{"Pads/Mine.vtp"};
    const CrashImageCase cases[] = {
        {"delete: the folder set aside", Operation::remove, AfterCrash::restoredWhole, true, false, savedPresets},
        {"delete: one saved preset moved back", Operation::remove, AfterCrash::keptBeside, false, false, firstMoved},
        {"delete: both saved presets moved back", Operation::remove, AfterCrash::keptBeside, false, false,
         savedPresets},
        {"delete: the rest renamed to be removed", Operation::remove, AfterCrash::removed, false, false, savedPresets},
        {"replace: the new bank took a backup's name", Operation::replace, AfterCrash::keptBeside, true, false,
         savedPresets},
        {"replace: the banks swapped", Operation::replace, AfterCrash::keptBeside, false, true, {}},
        {"replace: one saved preset moved into the new bank", Operation::replace, AfterCrash::keptBeside, false, true,
         firstMoved},
        {"replace: both saved presets moved", Operation::replace, AfterCrash::keptBeside, false, true, savedPresets},
        {"replace: the rest renamed to be removed", Operation::replace, AfterCrash::removed, false, true, savedPresets},
    };
    juce::StringArray importedPresets; // the archive's, as the library lists them
    for (int i = 0; i < kImagePresets; ++i)
        importedPresets.add("Pads/Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp");
    importedPresets.sort(false);

    for (const auto operation : {Operation::remove, Operation::replace})
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        for (const auto& path : oldPresets)
            fixture.writePreset(path);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kImagePresets);
        const auto imagesFolder = fixture.home.homeFolder().getChildFile("images");
        std::map<juce::String, juce::MemoryBlock> bytes; // of the old and the saved presets, by key

        juce::Array<juce::File> images;
        {
            presettest::CrashImageLibrary library(fixture.presets, imagesFolder);
            library.takeImagesOnTheOperationsThread();
            LibraryFixture::scan(library);
            juce::StringArray messages;
            library.messageHandler = [&](const juce::String& text) { messages.add(text); };
            library.confirmHandler =
                [&](const juce::String& title, const juce::String&, std::function<void(bool)> onAnswer)
            {
                if (title == "Overwrite Bank" || title == "Delete Bank")
                    for (const auto& path : savedPresets)
                        fixture.writePreset(path, 4, "mine");
                onAnswer(true);
            };
            for (const auto& path : oldPresets)
                fixture.presets.getChildFile(path).loadFileAsData(bytes[path]);

            if (operation == Operation::replace)
                presettest::importChosenAndWait(library, archive);
            else
                library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", true);
            ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isImporting() && !library.isDeleting(); }));
            for (const auto& path : savedPresets)
                fixture.presets.getChildFile(path).loadFileAsData(bytes[path]);
            EXPECT_EQ(messages, juce::StringArray({operation == Operation::replace
                                                       ? juce::String("Imported 20 presets. Kept 2 presets saved into "
                                                                      "the bank during the import")
                                                       : juce::String("Kept 2 presets saved into the bank during the "
                                                                      "deletion")}));
            images = library.images;
        }

        int row = 0;
        for (const auto& c : cases)
        {
            if (c.operation != operation)
                continue;

            SCOPED_TRACE(c.what);
            ASSERT_LT(row, images.size());
            ASSERT_TRUE(presettest::restoreCrashImage(images[row++], fixture.presets));

            orvane::PresetLibrary restarted;
            juce::StringArray notes;
            restarted.messageHandler = [&](const juce::String& text) { notes.add(text); };
            LibraryFixture::scan(restarted);

            // Nothing is listed twice, and the bank has one row.
            std::set<juce::String> listed;
            juce::StringArray imported;
            for (const auto& entry : restarted.presets)
            {
                EXPECT_TRUE(listed.insert(entry.key).second) << entry.key;
                if (entry.key.startsWith("Pads/Category "))
                    imported.add(entry.key);
            }
            imported.sort(false);
            EXPECT_EQ(std::count_if(restarted.bankList.begin(), restarted.bankList.end(),
                                    [](const PresetListRow& bankRow) { return bankRow.name == "Pads"; }),
                      1);
            EXPECT_EQ(listed.count("Keys/k.vtp"), 1u);
            EXPECT_EQ(imported, c.importedListed ? importedPresets : juce::StringArray());

            // What the scan keeps aside is the one temporary left, and it says so.
            const auto temporaries = presettest::findTemporaries(fixture.presets);
            const auto aside =
                c.after == AfterCrash::keptBeside
                    ? fixture.presets.getChildFile(temporaries[0].upToFirstOccurrenceOf("/", false, false))
                    : juce::File();
            if (c.after == AfterCrash::keptBeside)
            {
                EXPECT_TRUE(aside.getFileName().endsWith(".backup")) << temporaries.joinIntoString(", ");
                EXPECT_EQ(notes, juce::StringArray({keptBackup + aside.getFullPathName()}))
                    << notes.joinIntoString("\n");
            }
            else
            {
                EXPECT_TRUE(temporaries.isEmpty()) << temporaries.joinIntoString(", ");
                EXPECT_EQ(notes, juce::StringArray({c.after == AfterCrash::restoredWhole ? restored : removed}))
                    << notes.joinIntoString("\n");
            }

            // Each preset saved after the question is listed where it was saved, or lies at the same place in the
            // backup kept aside; so does each of the old bank's until the rest is renamed to be removed.
            juce::StringArray savedListed;
            auto everyPreset = oldPresets;
            everyPreset.addArray(savedPresets);
            for (const auto& path : everyPreset)
            {
                const bool saved = savedPresets.contains(path);
                const auto inPlace = fixture.presets.getChildFile(path);
                const bool isListed = listed.count(path) > 0;
                if (saved && isListed)
                    savedListed.add(path);
                EXPECT_TRUE(saved || isListed == c.oldListed) << path << (isListed ? " listed" : " not listed");

                juce::MemoryBlock found;
                if (isListed)
                    inPlace.loadFileAsData(found);
                else if (aside != juce::File())
                    aside.getChildFile(path.fromFirstOccurrenceOf("Pads/", false, false)).loadFileAsData(found);
                if (saved || c.after != AfterCrash::removed)
                    EXPECT_EQ(found, bytes[path]) << path << (isListed ? " listed" : " aside");
                else
                    EXPECT_FALSE(inPlace.exists()) << path;
            }
            EXPECT_EQ(savedListed, c.savedListed);
        }
        EXPECT_EQ(row, images.size());
    }
}
} // namespace
