#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <utime.h>

// Replacing or deleting a bank removes what the library listed when it asked: a preset saved into the bank after the
// question is kept under the bank's name, listed, and the message says so.

namespace
{
using presettest::LibraryFixture;

constexpr int kArchivePresets = 300;
constexpr juce::int64 kLongAgoSeconds = 3600; // folder times set this far back: settled for any snapshot

enum class Operation
{
    replace,
    remove
};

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
    const char* message;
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

TEST(PresetAfterTheQuestion, APresetSavedAfterTheQuestionIsKeptAndReported)
{
    const char* const importKept = "Imported 300 presets. Kept 1 preset saved into the bank during the import";
    const char* const deleteKept = "Kept 1 preset saved into the bank during the deletion";
    const SavedAfterTheQuestionCase cases[] = {
        {"replace, saved while asked", Operation::replace, When::beforeTheAnswer, false, "Pads/Mine.vtp", importKept},
        {"replace, saved right after the answer", Operation::replace, When::afterTheAnswer, false, "Pads/Mine.vtp",
         importKept},
        {"replace, saved in the question's clock tick", Operation::replace, When::duringTheImport, true,
         "Pads/Warm/Mine.vtp", importKept},
        {"delete, saved while asked", Operation::remove, When::beforeTheAnswer, false, "Pads/Mine.vtp", deleteKept},
        {"delete, saved before the commit", Operation::remove, When::afterTheAnswer, false, "Pads/Warm/Mine.vtp",
         deleteKept},
        {"delete, saved in the question's clock tick", Operation::remove, When::beforeTheAnswer, true,
         "Pads/Warm/Mine.vtp", deleteKept},
        {"replace, a listed preset rewritten in place in its second", Operation::replace, When::duringTheImport, false,
         "Pads/Rated.vtp", importKept, presettest::SameSecondRewrite::inPlace},
        {"replace, a listed preset replaced by a new file in its second", Operation::replace, When::afterTheAnswer,
         false, "Pads/Rated.vtp", importKept, presettest::SameSecondRewrite::throughRename},
        {"delete, a listed preset rewritten in place in its second", Operation::remove, When::afterTheAnswer, false,
         "Pads/Warm/Rated.vtp", deleteKept, presettest::SameSecondRewrite::inPlace},
        {"delete, a listed preset replaced by a new file in its second", Operation::remove, When::beforeTheAnswer,
         false, "Pads/Warm/Rated.vtp", deleteKept, presettest::SameSecondRewrite::throughRename},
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
        EXPECT_EQ(messages, juce::StringArray({c.message})) << c.what;
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/Old 3.vtp").exists()) << c.what;
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/Warm/Soft.vtp").exists() && c.operation == Operation::remove)
            << c.what;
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

    ASSERT_TRUE(fixture.presets.deleteRecursively());
    ASSERT_TRUE(image.moveFileTo(fixture.presets));

    orvane::PresetLibrary restarted;
    juce::StringArray messages;
    restarted.messageHandler = [&](const juce::String& text) { messages.add(text); };
    LibraryFixture::scan(restarted);

    EXPECT_FALSE(messages.joinIntoString("\n").contains("Kept")) << messages.joinIntoString("\n");
    EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
    const auto pads = std::find_if(restarted.bankList.begin(), restarted.bankList.end(),
                                   [](const PresetListRow& row) { return row.name == "Pads"; });
    ASSERT_NE(pads, restarted.bankList.end());
    EXPECT_EQ(pads->count, kArchivePresets);
}
} // namespace
