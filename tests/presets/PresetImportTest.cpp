#include "PresetImportSupport.h"
#include "PresetTestSupport.h"
#include "support/JoiningThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using presettest::LibraryFixture;
using presettest::ZipEntrySpec;

constexpr int kManyPresets = 3000;
constexpr int kOldPresets = 100;
constexpr int kHeldImportPresets = 300; // enough for a hook to catch the unpacking half-way

int countFilesBelow(const juce::File& folder)
{
    int count = 0;
    for (const auto& name : presettest::listEverything(folder))
        count += name.endsWith("/") ? 0 : 1;
    return count;
}

// Waits (without the message loop: no library is left to run it) until no temporary is below folder.
bool waitForNoTemporaries(const juce::File& folder)
{
    constexpr int kCleanUpTimeoutMs = 30000;
    const auto end = juce::Time::getMillisecondCounter() + kCleanUpTimeoutMs;
    while (!presettest::findTemporaries(folder).isEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(5);
    return presettest::findTemporaries(folder).isEmpty();
}

// Holds the import's thread in a hook until released (or until a time far beyond any test), and tells whether it was
// still held at a given moment.
class Hold
{
public:
    // Call from the hook, on the import's thread.
    void holdHere()
    {
        reached.signal();
        released.wait(kLongestHoldMs);
        over = true;
    }

    bool waitUntilReached() { return reached.wait(kReachTimeoutMs); }
    bool hasReached() { return reached.wait(0); }
    bool isStillHolding() const { return !over; }
    void release() { released.signal(); }

private:
    static constexpr int kLongestHoldMs = 20000;
    static constexpr int kReachTimeoutMs = 30000;
    juce::WaitableEvent reached{true}, released{true};
    std::atomic<bool> over{false};
};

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
    kav41test::PresetDialogs yes(library, true);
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
    const auto archive = presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);

    library.texts.clear();
    library.importChosenArchive(archive);
    EXPECT_TRUE(library.isImporting());
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.statusText.startsWith("Importing presets... "); }));
    EXPECT_EQ(library.texts[0], "Importing presets... 0 of 3000");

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

    // The status line read the progress, from none of the presets done and never going back, then the rescan and the
    // result, and nothing else.
    std::vector<int> progress;
    juce::StringArray afterProgress;
    for (const auto& text : library.texts)
    {
        const auto done = text.fromFirstOccurrenceOf("Importing presets... ", false, false).getIntValue();
        if (afterProgress.isEmpty() && juce::isPositiveAndNotGreaterThan(done, kManyPresets) &&
            text == "Importing presets... " + juce::String(done) + " of 3000")
            progress.push_back(done);
        else
            afterProgress.add(text);
    }
    EXPECT_EQ(afterProgress.joinIntoString(" | "), "Scanning presets... | Imported 3000 presets");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    auto rising = progress;
    std::sort(rising.begin(), rising.end());
    EXPECT_EQ(progress, rising);

    EXPECT_EQ(library.selectedBank, "Pads");
    EXPECT_EQ(library.filteredIndices.size(), kManyPresets);
    EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kManyPresets);
    EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
}

// One import at a time: a second one while the first runs is refused, and works once it is done.
TEST(PresetImport, ASecondImportWaitsForTheFirst)
{
    LibraryFixture fixture;
    orvane::PresetLibrary library;
    kav41test::PresetDialogs user(library, false);
    LibraryFixture::scan(library);

    const auto first = presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);
    const auto second = fixture.home.homeFolder().getChildFile("keys.zip");
    presettest::writeZip(second, {{"Keys/k.vtp", "k"}});

    library.importChosenArchive(first);
    library.importChosenArchive(second);
    EXPECT_EQ(user.messages, juce::StringArray({"A preset import is still running"}));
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
    kav41test::PresetDialogs user(library, false);
    LibraryFixture::scan(library);
    const auto archive = presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kManyPresets);

    juce::String mineBefore;
    library.getImportHooks().afterEntry = [&](int done)
    {
        if (done == kManyPresets / 2)
            mineBefore = fixture.writePreset("Pads/Mine.vtp").loadFileAsString();
    };
    library.importChosenArchive(archive);
    ASSERT_TRUE(library.isImporting());

    ASSERT_TRUE(presettest::waitForImport(library));
    const auto mine = fixture.presets.getChildFile("Pads/Mine.vtp");
    EXPECT_EQ(user.messages, juce::StringArray({"Preset bank already exists"}));
    EXPECT_EQ(library.lastImportResult.getErrorMessage(), "Preset bank already exists");
    EXPECT_EQ(presettest::listEverything(fixture.presets), juce::StringArray({"Pads/", "Pads/Mine.vtp"}));
    EXPECT_EQ(mine.loadFileAsString(), mineBefore);
}

namespace
{
// A bank "Pads" beside "Keys", holding one preset whose name the archive returned also holds: an archive that
// replaces "Pads", slow enough to unpack for a hook to save into the bank half-way.
juce::File writeBankToReplace(LibraryFixture& fixture)
{
    fixture.writePreset("Keys/k.vtp");
    for (int i = 0; i < kOldPresets; ++i)
        fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
    fixture.writePreset("Pads/Category 0/Preset 0.vtp");
    return presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kHeldImportPresets);
}
} // namespace

struct SavedDuringImportCase
{
    const char* what;
    const char* saved;       // written into the bank while the presets are unpacked
    const char* keptAs;      // where it is found afterwards
    const char* renamedNote; // the end of the message, after "during the import"
};

// A preset saved into the bank an import replaces, after the user agreed and before the import ends, is never lost:
// it is moved into the new bank (under a new number when the import holds its name) and listed, and the message says
// so. What the bank held when the user agreed is replaced as before.
TEST(PresetImport, APresetSavedIntoTheReplacedBankDuringTheImportIsKept)
{
    const SavedDuringImportCase cases[] = {
        {"a new preset", "Pads/Mine.vtp", "Pads/Mine.vtp", ""},
        {"an old preset saved again", "Pads/Old 3.vtp", "Pads/Old 3.vtp", ""},
        {"a name the import holds", "Pads/Category 0/Preset 0.vtp", "Pads/Category 0/Preset 0 2.vtp",
         " (1 renamed: the import holds its name)"},
        {"a new category", "Pads/Fresh/Mine.vtp", "Pads/Fresh/Mine.vtp", ""},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        const auto archive = writeBankToReplace(fixture);

        orvane::PresetLibrary library;
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);

        // Saved from another instance while the presets are unpacked.
        juce::String savedText;
        library.getImportHooks().afterEntry = [&](int done)
        {
            if (done == kHeldImportPresets / 2)
                savedText = fixture.writePreset(c.saved, 4, "mine").loadFileAsString();
        };

        presettest::importChosenAndWait(library, archive);
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; })) << c.what;

        const auto kept = fixture.presets.getChildFile(c.keptAs);
        EXPECT_EQ(kept.loadFileAsString(), savedText) << c.what;
        EXPECT_NE(std::find_if(library.presets.begin(), library.presets.end(),
                               [&](const PresetEntry& entry) { return entry.file == kept; }),
                  library.presets.end())
            << c.what;
        EXPECT_EQ(yes.messages, juce::StringArray({"Imported 300 presets. Kept 1 preset saved into the bank during the "
                                                   "import" +
                                                   juce::String(c.renamedNote)}))
            << c.what;

        // The rest of the old bank is gone, the imported one whole, nothing left aside.
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/Old 5.vtp").exists()) << c.what;
        EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kHeldImportPresets + 1) << c.what;
        EXPECT_EQ(fixture.presets.getChildFile("Pads/Category 0/Preset 0.vtp").loadFileAsString(), "<S v=\"1\"/>")
            << c.what;
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty()) << c.what;
        EXPECT_EQ(presettest::describeLists(library), presettest::describeFreshScan(library)) << c.what;
    }
}

struct StarredDuringImportCase
{
    const char* what;
    const char* saved;  // a starred preset of the bank, saved again while the presets are unpacked
    const char* keptAs; // where it is found afterwards
};

// A favourite saved again into the bank an import replaces keeps its star, under the name it is kept as. The stars of
// the presets the import replaced go, and no imported preset inherits one; other banks keep theirs.
TEST(PresetImport, AFavouriteSavedIntoTheReplacedBankDuringTheImportStaysStarred)
{
    const StarredDuringImportCase cases[] = {
        {"an old favourite saved again", "Pads/Old 3.vtp", "Pads/Old 3.vtp"},
        {"a favourite whose name the import holds", "Pads/Category 0/Preset 0.vtp", "Pads/Category 0/Preset 0 2.vtp"},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        const auto archive = writeBankToReplace(fixture);

        orvane::PresetLibrary library;
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);

        for (const auto* starred : {"Keys/k.vtp", "Pads/Old 5.vtp", c.saved})
            for (int i = 0; i < library.presets.size(); ++i)
                if (library.presets[i].file == fixture.presets.getChildFile(starred))
                    library.setPresetFavorite(i, true);

        library.getImportHooks().afterEntry = [&](int done)
        {
            if (done == kHeldImportPresets / 2)
                fixture.writePreset(c.saved, 4, "mine");
        };

        presettest::importChosenAndWait(library, archive);
        ASSERT_EQ(library.lastImportResult.getErrorMessage(), "") << c.what;

        // What the browser shows with its stars, as this library and as a new one reading the favourites from disk.
        orvane::PresetLibrary reopened;
        for (auto* shown : {&library, &reopened})
        {
            LibraryFixture::scan(*shown);
            juce::StringArray starred;
            for (const auto& entry : shown->presets)
                if (entry.favourite)
                    starred.add(entry.file.getRelativePathFrom(fixture.presets));
            starred.sort(false);
            EXPECT_EQ(starred, juce::StringArray({"Keys/k.vtp", c.keptAs})) << c.what;
        }
    }
}

// Another window deletes the bank an import replaces while its presets are unpacked: the archive installs as a new
// bank, the import says it imported them all, and it leaves the stars alone (the other window's among them).
TEST(PresetImport, AReplacedBankDeletedDuringTheUnpackingEndsAsANewBank)
{
    LibraryFixture fixture;
    const auto archive = writeBankToReplace(fixture);
    const auto star = [&](orvane::PresetLibrary& shown, const char* path)
    {
        for (int i = 0; i < shown.presets.size(); ++i)
            if (shown.presets[i].file == fixture.presets.getChildFile(path))
                shown.setPresetFavorite(i, true);
    };

    StatusRecordingLibrary library;
    kav41test::PresetDialogs yes(library, true);
    LibraryFixture::scan(library);
    star(library, "Pads/Old 5.vtp");

    orvane::PresetLibrary otherWindow;
    kav41test::PresetDialogs otherYes(otherWindow, true);
    LibraryFixture::scan(otherWindow);
    star(otherWindow, "Keys/k.vtp");

    Hold hold;
    library.getImportHooks().afterEntry = [&](int done)
    {
        if (done == kHeldImportPresets / 2)
            hold.holdHere();
    };
    library.importChosenArchive(archive);
    const bool reached = LibraryFixture::pumpUntil([&] { return hold.hasReached(); }, 30000);
    EXPECT_TRUE(reached);
    if (reached)
    {
        otherWindow.confirmDeletePresetLocation(otherWindow.resolvePresetLocation("Pads", {}), "Bank", "Pads", false);
        EXPECT_TRUE(LibraryFixture::pumpUntil([&] { return !otherWindow.isDeleting() && otherWindow.isScanReady; }));
        EXPECT_FALSE(fixture.presets.getChildFile("Pads").exists());
    }
    hold.release();
    ASSERT_TRUE(presettest::waitForImport(library));
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }));

    EXPECT_EQ(library.lastImportResult.getErrorMessage(), "");
    EXPECT_TRUE(library.texts.contains("Imported 300 presets")) << library.texts.joinIntoString(" | ");
    EXPECT_EQ(yes.messages, juce::StringArray()) << yes.messages.joinIntoString("\n");
    EXPECT_EQ(otherYes.messages, juce::StringArray()) << otherYes.messages.joinIntoString("\n");
    EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kHeldImportPresets);
    EXPECT_EQ(fixture.presets.getChildFile("Pads/Category 0/Preset 0.vtp").loadFileAsString(), "<S v=\"1\"/>");
    EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
    EXPECT_EQ(presettest::describeLists(library), presettest::describeFreshScan(library));

    orvane::PresetLibrary reopened;
    LibraryFixture::scan(reopened);
    juce::StringArray starred;
    for (const auto& entry : reopened.presets)
        if (entry.favourite)
            starred.add(entry.file.getRelativePathFrom(fixture.presets));
    EXPECT_EQ(starred, juce::StringArray({"Keys/k.vtp"})) << starred.joinIntoString(", ");
}

enum class HeldStep
{
    unpacking,
    syncing, // every preset written, the sync not yet done
    removingReplacedBank
};

struct CloseCase
{
    const char* what;
    bool replacing;
    HeldStep step;
};

// Closing the window never waits for the import: the library goes while the import's thread is held in the middle of
// a step, and the job finishes on its own afterwards, leaving the library as it was or the new bank whole, and no
// temporary.
TEST(PresetImport, ClosingNeverWaitsForTheImportWhichFinishesOnItsOwn)
{
    const CloseCase cases[] = {
        {"new bank, unpacking", false, HeldStep::unpacking},
        {"replacing, unpacking", true, HeldStep::unpacking},
        {"new bank, before syncing", false, HeldStep::syncing},
        {"replacing, before syncing", true, HeldStep::syncing},
        {"replacing, removing the replaced bank", true, HeldStep::removingReplacedBank},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        if (c.replacing)
            for (int i = 0; i < kOldPresets; ++i)
                fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kHeldImportPresets);
        const auto before = presettest::snapshotTree(fixture.presets);
        // The import's thread may outlive the test's turn: it shares the hold.
        const auto hold = std::make_shared<Hold>();

        {
            orvane::PresetLibrary library;
            kav41test::PresetDialogs yes(library, true);
            LibraryFixture::scan(library);

            auto& hooks = library.getImportHooks();
            if (c.step == HeldStep::removingReplacedBank)
                hooks.beforeRemoving = [hold] { hold->holdHere(); };
            else
                hooks.afterEntry = [hold, c](int done)
                {
                    if (done == (c.step == HeldStep::unpacking ? kHeldImportPresets / 2 : kHeldImportPresets))
                        hold->holdHere();
                };

            library.importChosenArchive(archive);
            ASSERT_TRUE(library.isImporting()) << c.what;
            // The archive is read on the import's thread; its unpacking starts from the message loop.
            LibraryFixture::pumpUntil([&] { return hold->hasReached(); }, 30000);
            if (c.step == HeldStep::removingReplacedBank)
            {
                EXPECT_TRUE(library.statusText.startsWith("Imported")) << c.what;
            }
            ASSERT_TRUE(hold->waitUntilReached()) << c.what;
        }

        // The library is gone while its import's thread is still held.
        EXPECT_TRUE(hold->isStillHolding()) << c.what;
        hold->release();
        EXPECT_TRUE(waitForNoTemporaries(fixture.presets)) << c.what;

        if (c.step == HeldStep::removingReplacedBank)
        {
            EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kHeldImportPresets) << c.what;
            EXPECT_TRUE(fixture.presets.getChildFile("Pads/Category 0/Preset 0.vtp").existsAsFile()) << c.what;
            EXPECT_FALSE(fixture.presets.getChildFile("Pads/Old 0.vtp").exists()) << c.what;
        }
        else
        {
            EXPECT_EQ(presettest::snapshotTree(fixture.presets), before) << c.what;
        }
    }
}

// Swaps the two banks through the library's seam, or refuses as a file system without the swap would; tells the test
// before and after each rename.
class SwapLibrary : public orvane::PresetLibrary
{
public:
    bool canExchange = true;
    std::function<void(const juce::File&from, const juce::File&to)> beforeRename, afterRename;
    std::function<void()> afterExchange;

protected:
    presetpaths::Exchange exchangeItems(const juce::File& a, const juce::File& b) override
    {
        if (!canExchange)
            return presetpaths::Exchange::unsupported;
        const auto exchanged = PresetLibrary::exchangeItems(a, b);
        if (exchanged == presetpaths::Exchange::exchanged && afterExchange)
            afterExchange();
        return exchanged;
    }

    bool renameItem(const juce::File& from, const juce::File& to) override
    {
        if (beforeRename)
            beforeRename(from, to);
        const bool renamed = PresetLibrary::renameItem(from, to);
        if (renamed && afterRename)
            afterRename(from, to);
        return renamed;
    }
};

// While a bank is replaced, its name holds a whole bank at every instant: a second thread looking for it never misses
// it. Where the file system cannot swap, the only instants it may miss it lie between the rename that takes the old
// bank from the name and the one that puts the new bank there. Either way the bank is installed whole and nothing is
// left aside.
TEST(PresetImport, AReplacedBankIsListedAtEveryInstantOfTheSwap)
{
    constexpr int kRounds = 20;
    constexpr int kArchivePresets = 20;

    for (const bool canExchange : {true, false})
    {
        LibraryFixture fixture;
        fixture.writePreset("Pads/Old.vtp");
        SwapLibrary library;
        library.canExchange = canExchange;
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto bank = fixture.presets.getChildFile("Pads");

        // Odd while the name may be free: from just before the rename that takes a bank from it to just after the one
        // that gives it one.
        std::atomic<int> freeNameWindow{0};

        // The moments of each swap: after each rename, and after the swap. At each the installation waits until the
        // watcher has looked, which notes whether the bank was there.
        constexpr int kMomentsPerRound = 4;
        constexpr int kWatcherLookTimeoutMs = 10000;
        juce::StringArray moments{"before the import"}; // by number; written before the number is published
        std::atomic<int> moment{0}, lookedAt{0};
        std::vector<std::atomic<int>> bankThereAt(kRounds * kMomentsPerRound + 1); // 0: not looked, 1: there, 2: not
        const auto reachMoment = [&](const juce::String& name)
        {
            moments.add(name);
            moment.store(moments.size() - 1);
            const auto end = juce::Time::getMillisecondCounter() + kWatcherLookTimeoutMs;
            while (lookedAt.load() < moments.size() - 1 && juce::Time::getMillisecondCounter() < end)
                std::this_thread::yield();
        };

        library.beforeRename = [&](const juce::File& from, const juce::File&)
        {
            if (from == bank)
                ++freeNameWindow;
        };
        library.afterRename = [&](const juce::File& from, const juce::File& to)
        {
            if (to == bank)
                ++freeNameWindow;
            reachMoment(from.getFileName() + " -> " + to.getFileName());
        };
        library.afterExchange = [&] { reachMoment("swapped"); };

        const auto bankPath = bank.getFullPathName().toStdString();
        std::atomic<bool> watching{true};
        std::atomic<int> missesOutsideTheWindow{0};
        // Stopped and joined however the test ends.
        kav41test::JoiningThread watcher(
            [&]
            {
                while (watching.load())
                {
                    const int windowBefore = freeNameWindow.load();
                    const int momentBefore = moment.load();
                    struct stat info;
                    const bool missed = stat(bankPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
                    if (missed && windowBefore % 2 == 0 && freeNameWindow.load() == windowBefore)
                        missesOutsideTheWindow.fetch_add(1);
                    // The first look at a moment is the one the installation waits for.
                    if (moment.load() == momentBefore && momentBefore < (int)bankThereAt.size())
                    {
                        int notLooked = 0;
                        bankThereAt[(size_t)momentBefore].compare_exchange_strong(notLooked, missed ? 2 : 1);
                        lookedAt.store(momentBefore);
                    }
                }
            },
            [&] { watching = false; });

        for (int round = 0; round < kRounds; ++round)
        {
            presettest::importChosenAndWait(library, archive);
            ASSERT_EQ(library.lastImportResult.getErrorMessage(), "") << canExchange;
        }

        watcher.join();
        EXPECT_EQ(missesOutsideTheWindow.load(), 0) << canExchange;
        // The swap never leaves the name free; the two renames open the window once a round.
        EXPECT_EQ(freeNameWindow.load(), canExchange ? 0 : 2 * kRounds);

        // What the watcher saw at each moment of every round: the bank, except while the two renames leave its name
        // free.
        const juce::StringArray roundSeen =
            canExchange
                ? juce::StringArray{".orvane-Pads.importing -> .orvane-Pads.backup: there", "swapped: there"}
                : juce::StringArray{".orvane-Pads.importing -> .orvane-Pads.backup: there",
                                    ".orvane-Pads.backup -> .orvane-Pads.incoming: there",
                                    "Pads -> .orvane-Pads.backup: not there", ".orvane-Pads.incoming -> Pads: there"};
        juce::StringArray expectedSeen, seen;
        for (int round = 0; round < kRounds; ++round)
            expectedSeen.addArray(roundSeen);
        for (int i = 1; i < moments.size(); ++i)
        {
            const auto there = i < (int)bankThereAt.size() ? bankThereAt[(size_t)i].load() : 0;
            seen.add(moments[i] + ": " + (there == 1 ? "there" : there == 2 ? "not there" : "not looked at"));
        }
        EXPECT_EQ(seen.joinIntoString("\n"), expectedSeen.joinIntoString("\n")) << canExchange;

        EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kArchivePresets) << canExchange;
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty()) << canExchange;
    }
}

// Every instant of a replace where the file system cannot swap, as a crash there leaves the disk: the presets folder
// copied after each rename, then scanned by a library started afresh. No bank is lost or listed twice, the bank in
// place before comes back whenever the new one is not yet in place, and the one left aside is reported.
TEST(PresetImport, ACrashAtEachRenameOfAReplaceWithoutSwapLosesNoBank)
{
    constexpr int kArchivePresets = 20;
    struct CrashCase
    {
        const char* what;     // the rename just done
        int listedInPads;     // presets the bank shows after the restart
        const char* keptName; // the one item left aside, under the presets folder
        int keptFiles;        // files below it
        const char* messages; // what the scan says; each "<kept>" stands for the kept item's full path
    };
    const std::vector<CrashCase> cases = {
        {"the new bank took a backup's name", 1, ".orvane-Pads.backup", kArchivePresets,
         "Kept the backup an interrupted operation left: <kept>"},
        {"the new bank took the incoming name", 1, ".orvane-Pads.incoming", kArchivePresets,
         "Kept the imported bank an interrupted operation left: <kept>"},
        {"the old bank was set aside", 1, ".orvane-Pads.incoming", kArchivePresets,
         "Restored \"Pads\" from the backup an interrupted operation left\n"
         "Kept the imported bank an interrupted operation left: <kept>"},
        {"the new bank took the name", kArchivePresets, ".orvane-Pads.backup", 1,
         "Kept the backup an interrupted operation left: <kept>"},
    };

    LibraryFixture fixture;
    fixture.writePreset("Pads/Old.vtp");
    fixture.writePreset("Keys/k.vtp");
    const auto archive =
        presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
    juce::Array<juce::File> images;
    {
        SwapLibrary library;
        library.canExchange = false;
        library.afterRename = [&](const juce::File&, const juce::File&)
        {
            images.add(fixture.home.homeFolder().getChildFile("crash image " + juce::String(images.size())));
            fixture.presets.copyDirectoryTo(images.getLast());
        };
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);
        presettest::importChosenAndWait(library, archive);
        ASSERT_EQ(library.lastImportResult.getErrorMessage(), "");
    }
    ASSERT_EQ(images.size(), (int)cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixture.presets.deleteRecursively());
        ASSERT_TRUE(images[(int)i].moveFileTo(fixture.presets));

        orvane::PresetLibrary restarted;
        juce::StringArray messages;
        restarted.messageHandler = [&](const juce::String& text) { messages.add(text); };
        LibraryFixture::scan(restarted);

        juce::StringArray banks;
        int padsRows = 0, listedInPads = 0;
        for (const auto& row : restarted.bankList)
        {
            banks.add(row.name);
            if (row.name == "Pads")
            {
                ++padsRows;
                listedInPads = row.count;
            }
        }
        EXPECT_EQ(padsRows, 1) << banks.joinIntoString(", ");
        EXPECT_TRUE(banks.contains("Keys")) << banks.joinIntoString(", ");
        EXPECT_EQ(listedInPads, c.listedInPads);

        const auto kept = fixture.presets.getChildFile(c.keptName);
        EXPECT_EQ(presettest::findTemporaries(fixture.presets).joinIntoString("|"), c.keptName);
        EXPECT_EQ(countFilesBelow(kept), c.keptFiles);
        EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")) + c.keptFiles, 1 + kArchivePresets);
        EXPECT_EQ(messages.joinIntoString("|"), juce::String(c.messages).replace("<kept>", kept.getFullPathName()));
    }
}

// Another instance scanning at every instant of a replace without swap, the name left free between the two renames
// included, finds both banks claimed: it moves, removes and reports nothing, and the import installs the new bank.
TEST(PresetImport, ScansDuringAReplaceWithoutSwapLeaveItsBanksAlone)
{
    constexpr int kArchivePresets = 20;
    LibraryFixture fixture;
    fixture.writePreset("Pads/Old.vtp");
    const auto archive =
        presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);

    orvane::PresetLibrary other;
    other.addDefaultRootIfEmpty();
    SwapLibrary library;
    library.canExchange = false;
    juce::StringArray seen;
    library.afterRename = [&](const juce::File&, const juce::File&)
    {
        // The other instance's whole scan, counting everything as stale, on this thread while the rename seam waits.
        orvane::PresetScanJob::Input input;
        input.roots = other.roots;
        const auto before = presettest::listEverything(fixture.presets);
        orvane::PresetScanJob scan(std::move(input));
        scan.run();
        const auto notes = scan.take().notes;
        seen.add(before.joinIntoString(" ") + (notes.isEmpty() ? "" : " said: " + notes.joinIntoString(" ")));
        EXPECT_EQ(presettest::listEverything(fixture.presets), before);
    };
    kav41test::PresetDialogs yes(library, true);
    LibraryFixture::scan(library);
    presettest::importChosenAndWait(library, archive);

    EXPECT_EQ(library.lastImportResult.getErrorMessage(), "");
    ASSERT_EQ(seen.size(), 4);
    for (const auto& state : seen)
        EXPECT_FALSE(state.contains(" said: ")) << state;
    // Between the two renames the name is free while both banks are aside.
    EXPECT_TRUE(seen[2].contains(".orvane-Pads.backup/Old.vtp") && seen[2].contains(".orvane-Pads.incoming/") &&
                !seen[2].contains(" Pads/"))
        << seen[2];
    EXPECT_EQ(countFilesBelow(fixture.presets.getChildFile("Pads")), kArchivePresets);
    EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
}

// Copies the presets folder aside at one instant of a replacing import: the disk as a crash at that instant leaves it.
class CrashImageLibrary : public orvane::PresetLibrary
{
public:
    CrashImageLibrary(const juce::File& presetsToCopy, const juce::File& imageToWrite, bool afterExchange)
        : presets(presetsToCopy)
        , image(imageToWrite)
        , copyAfterExchange(afterExchange)
    {
    }

protected:
    presetpaths::Exchange exchangeItems(const juce::File& a, const juce::File& b) override
    {
        if (!copyAfterExchange)
            presets.copyDirectoryTo(image);
        const auto exchanged = PresetLibrary::exchangeItems(a, b);
        if (copyAfterExchange)
            presets.copyDirectoryTo(image);
        return exchanged;
    }

private:
    juce::File presets, image;
    bool copyAfterExchange;
};

// A crash just before or just after the swap of a replacing import hides no bank: on the next start the bank's name
// lists one bank whole, and the scanner reports where the other one is kept.
TEST(PresetImport, ACrashAroundTheSwapLeavesBothBanksWholeAndReportsTheOneAside)
{
    constexpr int kArchivePresets = 20;
    struct CrashCase
    {
        const char* what;
        bool afterExchange;
        int listedInPads; // presets the bank shows after the restart
        int keptAside;    // files below the reported folder
    };
    const CrashCase cases[] = {
        {"before the swap", false, 1, kArchivePresets},
        {"after the swap", true, kArchivePresets, 1},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Pads/Old.vtp");
        const auto image = fixture.home.homeFolder().getChildFile("crash image");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);

        {
            CrashImageLibrary library(fixture.presets, image, c.afterExchange);
            kav41test::PresetDialogs yes(library, true);
            LibraryFixture::scan(library);
            presettest::importChosenAndWait(library, archive);
            ASSERT_EQ(library.lastImportResult.getErrorMessage(), "") << c.what;
        }

        ASSERT_TRUE(fixture.presets.deleteRecursively()) << c.what;
        ASSERT_TRUE(image.moveFileTo(fixture.presets)) << c.what;

        orvane::PresetLibrary restarted;
        juce::StringArray messages;
        restarted.messageHandler = [&](const juce::String& text) { messages.add(text); };
        LibraryFixture::scan(restarted);

        int listed = 0;
        for (const auto& row : restarted.bankList)
            if (row.name == "Pads")
                listed = row.count;
        EXPECT_EQ(listed, c.listedInPads) << c.what;

        const auto aside = fixture.presets.findChildFiles(juce::File::findFilesAndDirectories, false, ".orvane-*");
        ASSERT_EQ(aside.size(), 1) << c.what;
        const auto keptAt = aside[0];
        EXPECT_EQ(countFilesBelow(keptAt), c.keptAside) << c.what;
        EXPECT_EQ(messages,
                  juce::StringArray({"Kept the backup an interrupted operation left: " + keptAt.getFullPathName()}))
            << c.what;
    }
}

struct CountCase
{
    const char* what;
    std::vector<ZipEntrySpec> entries;
    const char* result;   // what the import says
    const char* question; // the end of the overwrite question; empty when nothing is left out
};

// Every count the import states agrees with its number: one preset, one entry.
TEST(PresetImport, MessagesCountRight)
{
    const CountCase cases[] = {
        {"one preset", {{"Pads/a.vtp", "a"}}, "Imported 1 preset", ""},
        {"one preset, one left out",
         {{"Pads/a.vtp", "a"}, {"Pads/l.vtp", "/etc/passwd", true}},
         "Imported 1 preset. 1 entry of the archive was left out: \"Pads/l.vtp\" (link)",
         "1 entry of the archive will be left out: \"Pads/l.vtp\" (link)."},
        {"two presets, two left out",
         {{"Pads/a.vtp", "a"}, {"Pads/b.vtp", "b"}, {"Pads/l.vtp", "x", true}, {"Pads/../m.vtp", "x"}},
         "Imported 2 presets. 2 entries of the archive were left out: \"Pads/l.vtp\" (link), \"Pads/../m.vtp\" "
         "(unsafe path)",
         "2 entries of the archive will be left out: \"Pads/l.vtp\" (link), \"Pads/../m.vtp\" (unsafe path)."},
    };

    for (const auto& c : cases)
    {
        for (const bool replacing : {false, true})
        {
            LibraryFixture fixture;
            if (replacing)
                fixture.writePreset("Pads/Old.vtp");
            fixture.writePreset("Keys/k.vtp");
            orvane::PresetLibrary library;
            kav41test::PresetDialogs yes(library, true);
            LibraryFixture::scan(library);

            const auto archive = fixture.home.homeFolder().getChildFile("pads.zip");
            presettest::writeZip(archive, c.entries);
            presettest::importChosenAndWait(library, archive);

            EXPECT_EQ(library.statusText, c.result) << c.what << " " << replacing;
            if (replacing)
            {
                ASSERT_EQ(yes.questions.size(), 1) << c.what;
                EXPECT_TRUE(yes.questions[0].endsWith(c.question)) << c.what << ": " << yes.questions[0];
            }
        }
    }

    LibraryFixture fixture;
    fixture.writePreset("Pads/Lead.vtp");
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    library.selectedBank = "Pads";
    juce::File exported;
    ASSERT_TRUE(library.buildTemporaryExport(exported).wasOk());
    EXPECT_EQ(library.statusText, "Exported 1 preset");
}
} // namespace
