#include "PresetTestSupport.h"
#include "processor/KV41Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <vector>

namespace
{
using presettest::LibraryFixture;

// A library whose scanner can be held inside a preset read (until the scan is asked to stop), and which records what
// the scanner saw there.
class ObservedLibrary : public orvane::PresetLibrary
{
public:
    std::shared_ptr<presettest::ScanProbe> probe = presettest::attachScanProbe(*this);
    std::atomic<int>& reads = probe->reads;
    std::atomic<bool>& holding = probe->held;
};

juce::StringArray keysOf(const orvane::PresetLibrary& library)
{
    juce::StringArray keys;
    for (const auto& entry : library.presets)
        keys.add(entry.key);
    return keys;
}

void makeLink(const juce::File& link, const juce::String& target)
{
    link.getParentDirectory().createDirectory();
    ASSERT_EQ(::symlink(target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

TEST(PresetScanner, TheDefaultRootHoldsTheInitPresetAndTheBanks)
{
    LibraryFixture fixture;
    const auto init = fixture.presets.getChildFile("Factory/(Init).vtp");
    init.getParentDirectory().createDirectory();
    {
        KV41Processor saver;
        ASSERT_TRUE(saver.savePresetFile(init).isEmpty());
    }
    fixture.writePreset("User/My Pad.vtp", 4, "warm", "Ann");
    fixture.writePreset("User/Leads/lead 10.vtp");
    fixture.writePreset("User/Leads/Lead 2.vtp");
    fixture.writePreset("Pads/Warm/Soft.vtp");

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);

    ASSERT_EQ(library.roots.size(), 1);
    EXPECT_EQ(library.roots[0].folder, orvane::GlobalSettings().getPresetsFolder());
    EXPECT_EQ(library.roots[0].defaultBankLabel, "Factory");
    EXPECT_TRUE(library.roots[0].editable);
    EXPECT_FALSE(library.roots[0].singleBank);
    EXPECT_EQ(library.roots.defaultFolder, fixture.presets);

    EXPECT_EQ(keysOf(library), juce::StringArray({"Factory/(Init).vtp", "Pads/Warm/Soft.vtp", "User/Leads/Lead 2.vtp",
                                                  "User/Leads/lead 10.vtp", "User/My Pad.vtp"}));
    const auto& initEntry = library.presets.getReference(0);
    EXPECT_EQ(initEntry.name, "(Init)");
    EXPECT_EQ(initEntry.bank, "Factory");
    EXPECT_EQ(initEntry.category, "All Presets");
    EXPECT_EQ(library.presets[4].rating, 4);
    EXPECT_EQ(library.presets[4].author, "Ann");
    EXPECT_EQ(library.presets[2].category, "Leads");

    // The processor's init preset is the library's "(Init)".
    KV41Processor loader;
    EXPECT_EQ(loader.getPresetName(), initEntry.file.getFullPathName());

    EXPECT_EQ(library.selectedBank, "Factory");
    library.selectedBank = "User";
    library.refreshLists();
    ASSERT_EQ(library.categoryList.size(), 1);
    EXPECT_EQ(library.categoryList[0].name, "Leads");
    EXPECT_EQ(library.categoryList[0].count, 2);
    EXPECT_EQ(library.resolvePresetLocation("User", {}).folder, fixture.presets.getChildFile("User"));
    EXPECT_TRUE(library.isScanReady);
    EXPECT_FALSE(library.isScanning);
    EXPECT_TRUE(library.hasCompletedScan);
}

// A scan job run directly: batches of 32 reach the hand-over, the rest comes with the done flag.
TEST(PresetScanner, PresetsArriveInBatchesOf32)
{
    for (const int count : {31, 32, 65})
    {
        LibraryFixture fixture;
        for (int i = 0; i < count; ++i)
            fixture.writePreset("Bank/P" + juce::String(i).paddedLeft('0', 3) + ".vtp");

        orvane::PresetScanJob* job = nullptr;
        int published = 0;
        bool reset = false;
        std::vector<int> publishedAtRead;
        orvane::PresetScanJob::Input input;
        input.roots.add({fixture.presets, {}, "Factory", false, true});
        input.readMetadata = [&](const juce::File& preset)
        {
            auto output = job->take();
            reset = reset || output.reset;
            published += output.presets.size();
            publishedAtRead.push_back(published);
            return readPresetMetadata(preset);
        };

        orvane::PresetScanJob scan(input);
        job = &scan;
        scan.run();
        const auto rest = scan.take();

        std::vector<int> expected;
        for (int i = 0; i < count; ++i)
            expected.push_back(i / 32 * 32);
        EXPECT_EQ(publishedAtRead, expected) << count;
        EXPECT_EQ(published + rest.presets.size(), count);
        EXPECT_TRUE(reset && rest.done && !rest.unchanged);
    }
}

TEST(PresetScanner, AnUnchangedLibraryIsCheckedWithoutReadingPresets)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/a.vtp");
    fixture.writePreset("Pads/Warm/b.vtp");

    ObservedLibrary library;
    LibraryFixture::scan(library);
    ASSERT_EQ(library.presets.size(), 2);
    ASSERT_EQ(library.reads.load(), 2);

    writeFavoritesFile(library.getFavoritesFile(), {"Pads/Warm/b.vtp"});
    library.rescanPresets();
    EXPECT_EQ(library.statusText, "Checking presets...");
    EXPECT_EQ(library.presets.size(), 2); // the lists are kept while the scanner checks
    LibraryFixture::pumpUntil([&] { return library.isScanReady; });
    EXPECT_EQ(library.reads.load(), 2);
    EXPECT_TRUE(library.presets[1].favourite);

    // A preset added outside the browser changes its folder and the preset items: a full scan.
    fixture.writePreset("Pads/c.vtp");
    LibraryFixture::scan(library);
    EXPECT_EQ(library.reads.load(), 5);
    EXPECT_EQ(keysOf(library), juce::StringArray({"Pads/a.vtp", "Pads/c.vtp", "Pads/Warm/b.vtp"}));

    // A changed root description forces a full scan with empty lists.
    library.roots.getReference(0).defaultBankLabel = "Loose";
    library.rescanPresets();
    EXPECT_EQ(library.statusText, "Scanning presets...");
    EXPECT_TRUE(library.presets.isEmpty());
    LibraryFixture::pumpUntil([&] { return library.isScanReady; });
    EXPECT_EQ(library.presets.size(), 3);
}

// Another program rewrites a preset in the second the last scan saw, at the same size (a rating changed from 3 to 4):
// in place or through a new file renamed over it, the next rescan reads it again. The library's own edit, in that
// second too, leaves the next rescan a check that reads nothing.
TEST(PresetScanner, ARewriteAtTheSameSizeAndSecondIsSeenByTheNextRescan)
{
    using presettest::SameSecondRewrite;
    LibraryFixture fixture;
    const auto preset = fixture.writePreset("Pads/a.vtp", 3, "warm");
    fixture.writePreset("Pads/b.vtp", 2);

    ObservedLibrary library;
    LibraryFixture::scan(library);
    ASSERT_EQ(keysOf(library).joinIntoString(", "), "Pads/a.vtp, Pads/b.vtp");
    ASSERT_EQ(library.presets[0].rating, 3);

    int rating = 3;
    for (const auto how : {SameSecondRewrite::inPlace, SameSecondRewrite::throughRename})
    {
        const auto from = "rating=\"" + juce::String(rating) + "\"";
        const auto to = "rating=\"" + juce::String(++rating) + "\"";
        ASSERT_TRUE(presettest::rewriteInTheSameSecond(preset, from, to, how));

        LibraryFixture::scan(library);
        EXPECT_EQ(library.presets[0].rating, rating);
    }

    library.presets.getReference(0).rating = 1;
    ASSERT_TRUE(library.writeEntryMetadata(0).wasOk());
    const auto readsBefore = library.reads.load();
    LibraryFixture::scan(library);
    EXPECT_EQ(library.reads.load(), readsBefore);
    EXPECT_TRUE(library.hasCompletedScan);
    EXPECT_EQ(library.presets[0].rating, 1);
    EXPECT_EQ(readPresetMetadata(preset).rating, 1);
}

TEST(PresetScanner, AnEmptyLibraryWithAValidCacheIsUnchanged)
{
    LibraryFixture fixture;
    ObservedLibrary library;
    LibraryFixture::scan(library);
    ASSERT_TRUE(library.hasCompletedScan);

    library.rescanPresets();
    LibraryFixture::pumpUntil([&] { return library.isScanReady; });
    EXPECT_TRUE(library.completedScanSignature.isEmpty());
    EXPECT_TRUE(library.hasCompletedScan);
    EXPECT_EQ(library.reads.load(), 0);
}

TEST(PresetScanner, ScansOnItsOwnThreadAndARescanReplacesAStoppedScan)
{
    LibraryFixture fixture;
    for (int i = 0; i < 40; ++i)
        fixture.writePreset("Pads/P" + juce::String(i) + ".vtp");

    ObservedLibrary library;
    LibraryFixture::scan(library);
    ASSERT_EQ(library.presets.size(), 40);

    fixture.writePreset("Pads/Warm/New.vtp");
    library.holding = true;
    library.rescanPresets();

    bool messageDelivered = false;
    juce::MessageManager::callAsync([&] { messageDelivered = true; });
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.reads.load() > 40 && !library.hasCompletedScan; }));
    EXPECT_TRUE(LibraryFixture::pumpUntil([&] { return messageDelivered; }));
    EXPECT_FALSE(library.isScanReady);
    EXPECT_TRUE(library.isScanning);
    EXPECT_EQ(library.probe->threadName(), "Preset Scanner");
    EXPECT_FALSE(library.probe->readOnMessageThread.load());

    // The stopped scan had its reset merged: the next rescan of an unchanged disk is a full one.
    library.holding = false;
    library.rescanPresets();
    EXPECT_EQ(library.statusText, "Scanning presets...");
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }));
    EXPECT_EQ(library.presets.size(), 41);
    EXPECT_TRUE(library.hasCompletedScan);
}

TEST(PresetScanner, SkipRulesForFoldersAndFiles)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/a.vtp");
    fixture.writePreset("Pads/UPPER.VTP");
    fixture.writePreset("Pads/not.vtp.bak");
    fixture.writePreset("Pads/readme.txt");
    fixture.writePreset(".orvane-Keys.importing/x.vtp");
    fixture.writePreset("SkipMe/x.vtp");
    fixture.writePreset(".hidden/h.vtp");
    makeLink(fixture.presets.getChildFile("Linked"), "Pads");

    orvane::PresetLibrary library;
    library.excludedFolderNames = {"  skipme "};
    LibraryFixture::scan(library);

    EXPECT_EQ(keysOf(library), juce::StringArray({".hidden/h.vtp", "Pads/a.vtp", "Pads/UPPER.VTP"}));
    EXPECT_TRUE(library.completedScanSpec.endsWith(";exclude=skipme"));
}

TEST(PresetScanner, SymbolicLinkLoopsDoNotHangTheScanner)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/Warm/a.vtp");
    makeLink(fixture.presets.getChildFile("Pads/Warm/up"), "../..");
    makeLink(fixture.presets.getChildFile("Pads/self"), "self");
    makeLink(fixture.presets.getChildFile("Root"), fixture.presets.getFullPathName());
    makeLink(fixture.presets.getChildFile("Pads/loop.vtp"), "loop.vtp");

    orvane::PresetLibrary library;
    library.rescanPresets();
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }, 20000));
    EXPECT_TRUE(keysOf(library).contains("Pads/Warm/a.vtp"));
    EXPECT_LE(library.presets.size(), 2);
}
} // namespace
