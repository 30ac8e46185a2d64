#include "PresetTestSupport.h"
#include "processor/KV41Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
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

// Another program rewrites a preset in the second the last scan saw, at the same size (its rating raised by one): in
// place, through a new file renamed over it, or in place with its time then set back, the next rescan reads it again.
// The library's own edit, in that second too, leaves the next rescan a check that reads nothing.
TEST(PresetScanner, ARewriteAtTheSameSizeAndSecondIsSeenByTheNextRescan)
{
    using presettest::SameSecondRewrite;
    LibraryFixture fixture;
    const auto preset = fixture.writePreset("Pads/a.vtp", 2, "warm");
    fixture.writePreset("Pads/b.vtp", 2);

    ObservedLibrary library;
    LibraryFixture::scan(library);
    ASSERT_EQ(keysOf(library).joinIntoString(", "), "Pads/a.vtp, Pads/b.vtp");
    ASSERT_EQ(library.presets[0].rating, 2);

    int rating = 2;
    for (const auto how :
         {SameSecondRewrite::inPlace, SameSecondRewrite::throughRename, SameSecondRewrite::timesRestored})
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

// Asks the module's threads to stop, from a thread of the test, as soon as an item directly inside folder is removed,
// and waits for them; the destructor ends the watch and joins.
class StopAtFirstRemoval
{
public:
    explicit StopAtFirstRemoval(const juce::File& folder)
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor >= 0 && inotify_add_watch(descriptor, folder.getFullPathName().toRawUTF8(), IN_DELETE) >= 0)
            watcher = std::thread([this] { watch(); });
    }

    ~StopAtFirstRemoval()
    {
        quit = true;
        if (watcher.joinable())
            watcher.join();
        if (descriptor >= 0)
            close(descriptor);
    }

    bool isWatching() const { return watcher.joinable(); }
    bool hasStopped() const { return stopped; }

private:
    static constexpr int kJoinTimeoutMs = 20000;

    void watch()
    {
        char buffer[4096];
        pollfd waiting{descriptor, POLLIN, 0};
        while (!quit)
            if (::poll(&waiting, 1, 10) > 0 && read(descriptor, buffer, sizeof(buffer)) > 0)
            {
                stopped = orvane::moduleThreads::stopAndJoinAll(kJoinTimeoutMs);
                return;
            }
    }

    int descriptor = -1;
    std::atomic<bool> quit{false}, stopped{false};
    std::thread watcher;
};

// A scan asked to stop while it tidies (here, part-way through removing a large leftover of an interrupted delete)
// ends there: the lists stay as the last complete scan built them, never half rebuilt.
TEST(PresetScanner, AScanStoppedWhileItTidiesLeavesTheListsAsTheyWere)
{
    constexpr int kLeftoverFiles = 5000;
    LibraryFixture fixture;
    fixture.writePreset("Keys/k.vtp");
    fixture.writePreset("Pads/Warm/a.vtp");

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto listed = presettest::describeLists(library);

    // Since the last scan: a preset saved, and what an interrupted delete left.
    fixture.writePreset("Pads/Warm/New.vtp");
    const auto leftover = fixture.presets.getChildFile(".orvane-Old.deleting");
    ASSERT_TRUE(leftover.createDirectory().wasOk());
    for (int i = 0; i < kLeftoverFiles; ++i)
        ASSERT_TRUE(leftover.getChildFile("x" + juce::String(i)).replaceWithText("x"));

    {
        StopAtFirstRemoval stop(leftover);
        ASSERT_TRUE(stop.isWatching());
        library.rescanPresets();
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return stop.hasStopped(); }));
    }
    presettest::dispatchPendingMessages();

    // The stop came while the leftover was being removed.
    ASSERT_GT(leftover.getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_EQ(presettest::describeLists(library), listed) << presettest::describeLists(library).joinIntoString("\n");
}
} // namespace
