#include "PresetImportSupport.h"
#include "PresetSetAsideSupport.h"
#include "PresetTestSupport.h"
#include "support/JoiningThread.h"
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// What the scanner does with files that are not plain presets: pipes, devices and links to them, presets over the
// size limit, and the temporaries an interrupted file operation leaves; and that a scanner held in a read never holds
// the message thread.
namespace
{
using kav41test::TestWatchdog;
using presettest::LibraryFixture;

constexpr int kWatchdogSeconds = 30;
constexpr int kScanWaitMs = 10000;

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

void makePipe(const juce::File& pipe)
{
    pipe.getParentDirectory().createDirectory();
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0) << pipe.getFullPathName();
}

void writeBytes(const juce::File& file, size_t bytes)
{
    file.getParentDirectory().createDirectory();
    const std::string head = "<S><PresetMetadata rating=\"1\"/><F>";
    const std::string tail = "</F></S>";
    file.replaceWithText(head + std::string(bytes - head.size() - tail.size(), 'x') + tail);
}

bool scanToTheEnd(orvane::PresetLibrary& library)
{
    library.rescanPresets();
    return LibraryFixture::pumpUntil([&] { return library.isScanReady; }, kScanWaitMs);
}

struct SpecialFileCase
{
    const char* what;
    std::function<void(const LibraryFixture&)> make;
};

// Beside two presets and a link to one of them (links to files inside the roots are listed, as before), a special
// file named like a preset: the scan ends, lists the presets and not the special file, and a rescan that stops a
// running scan returns, as does the stop when the library goes.
TEST(PresetScanSafety, SpecialFilesAreNotListedAndNeverHoldTheScanner)
{
    const std::vector<SpecialFileCase> cases = {
        {"a pipe", [](const LibraryFixture& f) { makePipe(f.presets.getChildFile("Pads/x.vtp")); }},
        {"a link to /dev/zero",
         [](const LibraryFixture& f) { makeLink(f.presets.getChildFile("Pads/y.vtp"), "/dev/zero"); }},
        {"a link to a pipe outside the roots",
         [](const LibraryFixture& f)
         {
             const auto pipe = f.presets.getParentDirectory().getChildFile("outside.fifo");
             makePipe(pipe);
             makeLink(f.presets.getChildFile("Pads/Warm/z.vtp"), pipe.getFullPathName());
         }},
        {"a link to nothing",
         [](const LibraryFixture& f) { makeLink(f.presets.getChildFile("Pads/gone.vtp"), "gone"); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TestWatchdog watchdog(std::string("scanning beside ") + c.what, kWatchdogSeconds);
        LibraryFixture fixture;
        fixture.writePreset("Pads/a.vtp", 3, "warm", "Ann");
        fixture.writePreset("Pads/Warm/b.vtp");
        makeLink(fixture.presets.getChildFile("Pads/alias.vtp"), "a.vtp");
        c.make(fixture);

        {
            orvane::PresetLibrary library;
            ASSERT_TRUE(scanToTheEnd(library));
            EXPECT_EQ(keysOf(library), juce::StringArray({"Pads/a.vtp", "Pads/alias.vtp", "Pads/Warm/b.vtp"}));
            EXPECT_EQ(library.presets[0].rating, 3);
            EXPECT_EQ(library.presets[1].author, "Ann");

            // A rescan stops the scan it starts at once and starts again.
            library.hasCompletedScan = false;
            library.rescanPresets();
            ASSERT_TRUE(scanToTheEnd(library));
            EXPECT_EQ(library.presets.size(), 3);
        }
    }
}

// A scanner held inside a read that ignores the stop request (as a hung file system would hold it): a rescan returns
// and the message thread goes on; the scan restarts once the read has returned and ends with the whole list.
TEST(PresetScanSafety, ARescanReturnsWhileTheScannerIsHeldInARead)
{
    const TestWatchdog watchdog("a rescan while the scanner is held in a read", kWatchdogSeconds);
    LibraryFixture fixture;
    for (int i = 0; i < 40; ++i)
        fixture.writePreset("Pads/P" + juce::String(i) + ".vtp", i % 6);

    orvane::PresetLibrary library;
    const auto probe = presettest::attachScanProbe(library);
    probe->held = probe->heldThroughStop = true;
    library.rescanPresets();
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return probe->reads.load() > 0; }));

    library.rescanPresets();
    library.rescanPresets();

    bool messageDelivered = false;
    juce::MessageManager::callAsync([&] { messageDelivered = true; });
    EXPECT_TRUE(LibraryFixture::pumpUntil([&] { return messageDelivered; }));
    EXPECT_FALSE(library.isScanReady);
    EXPECT_EQ(probe->reads.load(), 1);

    probe->held = false;
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }, kScanWaitMs));
    EXPECT_EQ(library.presets.size(), 40);
    EXPECT_TRUE(library.hasCompletedScan);
    EXPECT_EQ(probe->reads.load(), 41); // the held read, then one full scan
    EXPECT_EQ(library.presets[5].rating, 5);
}

// Closing never waits on the file system: a library (and a window, which is one) whose scanner is held in a read
// that ignores the stop request goes at once; the scan ends on its own once the read returns, touching nothing of
// the library. ThreadSanitizer runs this test.
TEST(PresetScanSafety, ALibraryGoesWhileItsScannerIsHeldInARead)
{
    const TestWatchdog watchdog("destroying a library whose scanner is held", kWatchdogSeconds);
    LibraryFixture fixture;
    for (int i = 0; i < 40; ++i)
        fixture.writePreset("Pads/P" + juce::String(i) + ".vtp");

    std::shared_ptr<presettest::ScanProbe> probe;
    {
        auto library = std::make_unique<orvane::PresetLibrary>();
        probe = presettest::attachScanProbe(*library);
        probe->held = probe->heldThroughStop = true;
        library->rescanPresets();
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return probe->reads.load() > 0; }));

        const auto start = juce::Time::getMillisecondCounter();
        library.reset();
        EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
    }
    EXPECT_EQ(probe->readsUnderway.load(), 1); // still held after the library went
    // A module unloaded now would wait for the scan before its code goes.
    EXPECT_FALSE(orvane::moduleThreads::joinAll(100));

    // The scan, released, stops at its next check and publishes into nothing; the messages it left find no library.
    probe->held = false;
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return probe->readsUnderway.load() == 0; }));
    EXPECT_TRUE(orvane::moduleThreads::joinAll(orvane::moduleThreads::kModuleExitWaitMs));
    kav41test::pumpMessages(100);
    EXPECT_EQ(probe->reads.load(), 1);

    // A new library in the same place scans normally.
    orvane::PresetLibrary next;
    ASSERT_TRUE(scanToTheEnd(next));
    EXPECT_EQ(next.presets.size(), 40);
}

// Presets larger than the limit are not listed; the scan says so once for each set of such files.
TEST(PresetScanSafety, OversizedPresetsAreSkippedAndReportedOnce)
{
    constexpr juce::int64 kLimitBytes = 4096;
    LibraryFixture fixture;
    fixture.writePreset("Pads/a.vtp", 2);
    writeBytes(fixture.presets.getChildFile("Pads/Exact.vtp"), kLimitBytes);
    writeBytes(fixture.presets.getChildFile("Pads/Big.vtp"), kLimitBytes + 1);

    orvane::PresetLibrary library;
    library.maxPresetFileBytes = kLimitBytes;
    kav41test::PresetDialogs shown(library, false);

    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(keysOf(library), juce::StringArray({"Pads/a.vtp", "Pads/Exact.vtp"}));
    EXPECT_EQ(library.presets[1].rating, 1);
    ASSERT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(shown.messages[0].contains("Skipped 1 preset larger than 4.0 KB: Pads/Big.vtp")) << shown.messages[0];

    // The same set again, by a check of the unchanged library and by a full scan: nothing more is shown.
    ASSERT_TRUE(scanToTheEnd(library));
    fixture.writePreset("Pads/c.vtp");
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(library.presets.size(), 3);
    EXPECT_EQ(shown.messages.size(), 1);

    // Another large file changes the set.
    writeBytes(fixture.presets.getChildFile("Leads/Huge.vtp"), 3 * kLimitBytes);
    ASSERT_TRUE(scanToTheEnd(library));
    ASSERT_EQ(shown.messages.size(), 2);
    EXPECT_TRUE(shown.messages[1].contains("Skipped 2 presets larger than 4.0 KB: Leads/Huge.vtp, Pads/Big.vtp"))
        << shown.messages[1];

    // Gone and back: shown again.
    fixture.presets.getChildFile("Pads/Big.vtp").deleteFile();
    fixture.presets.getChildFile("Leads/Huge.vtp").deleteFile();
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(shown.messages.size(), 2);
    writeBytes(fixture.presets.getChildFile("Pads/Big.vtp"), kLimitBytes + 1);
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(shown.messages.size(), 3);
    EXPECT_EQ(keysOf(library), juce::StringArray({"Pads/a.vtp", "Pads/c.vtp", "Pads/Exact.vtp"}));
}

bool isLink(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Temporaries an interrupted file operation left, once nothing has changed them for the stale age (0 here): a bank
// set aside whose place is empty goes back under its name; one beside its bank is kept; copies being written and
// folders being deleted are removed. Links are never followed, names that are not exactly a temporary's are left,
// and read-only roots are never changed. Nothing of it is listed.
TEST(PresetScanSafety, StaleTemporariesAreTidiedAtTheNextScan)
{
    const TestWatchdog watchdog("tidying temporaries", kWatchdogSeconds);
    LibraryFixture fixture;
    const auto outside = fixture.presets.getParentDirectory().getChildFile("Outside");
    fixture.writePreset("Keep/k.vtp");
    const auto restoredA = fixture.writePreset(".orvane-Pads.backup/a.vtp", 4, "kept", "Ann");
    fixture.writePreset(".orvane-Pads.backup/Warm/b.vtp");
    fixture.writePreset(".orvane-Keys.backup/old.vtp");
    fixture.writePreset("Keys/new.vtp");
    fixture.writePreset(".orvane-Strings.importing/Warm/s.vtp");
    makeLink(fixture.presets.getChildFile(".orvane-Strings.importing/escape"), outside.getFullPathName());
    fixture.writePreset(".orvane-Brass.deleting/x.vtp");
    fixture.presets.getChildFile(".orvane-Keep.zip.writing").replaceWithText("partial");
    makeLink(fixture.presets.getChildFile(".orvane-Link.importing"), outside.getFullPathName());
    fixture.writePreset(".orvane-notes/n.vtp");
    fixture.writePreset(".orvane-Odd.vtp");
    fixture.writePreset("Keep/.orvane-k.vtp.writing");
    const auto readOnly = fixture.presets.getParentDirectory().getChildFile("ReadOnly");
    const auto readOnlyTemporary = readOnly.getChildFile(".orvane-Ro.importing/r.vtp");
    readOnlyTemporary.getParentDirectory().createDirectory();
    readOnlyTemporary.replaceWithText("<S/>");
    readOnly.getChildFile("Ro/r.vtp").create();
    outside.getChildFile("o.vtp").create();

    juce::MemoryBlock bytesOfA;
    ASSERT_TRUE(restoredA.loadFileAsData(bytesOfA));

    orvane::PresetLibrary library;
    library.addDefaultRootIfEmpty();
    library.roots.add({readOnly, {}, "Shared", false, false});
    library.staleTemporaryAgeSeconds = 0;
    kav41test::PresetDialogs shown(library, false);
    ASSERT_TRUE(scanToTheEnd(library));

    // With two roots a key begins with its root's folder name.
    juce::StringArray expectedKeys;
    for (const auto* key : {"Keep/k.vtp", "Keys/new.vtp", "Pads/a.vtp", "Pads/Warm/b.vtp"})
        expectedKeys.add(fixture.presets.getFileName() + "/" + key);
    expectedKeys.add("ReadOnly/Ro/r.vtp");
    EXPECT_EQ(keysOf(library), expectedKeys);
    const auto& restored = library.presets.getReference(2);
    EXPECT_EQ(restored.rating, 4);
    EXPECT_EQ(restored.author, "Ann");

    const auto exists = [&](const char* path) { return fixture.presets.getChildFile(path).exists(); };
    EXPECT_FALSE(exists(".orvane-Pads.backup"));
    juce::MemoryBlock bytesNow;
    ASSERT_TRUE(fixture.presets.getChildFile("Pads/a.vtp").loadFileAsData(bytesNow));
    EXPECT_EQ(bytesNow, bytesOfA);
    EXPECT_TRUE(exists(".orvane-Keys.backup/old.vtp"));
    EXPECT_TRUE(exists("Keys/new.vtp"));
    EXPECT_FALSE(exists(".orvane-Strings.importing"));
    EXPECT_FALSE(exists(".orvane-Brass.deleting"));
    EXPECT_FALSE(exists(".orvane-Keep.zip.writing"));
    EXPECT_FALSE(exists("Keep/.orvane-k.vtp.writing"));
    EXPECT_TRUE(isLink(fixture.presets.getChildFile(".orvane-Link.importing")));
    EXPECT_TRUE(outside.getChildFile("o.vtp").existsAsFile());
    EXPECT_TRUE(exists(".orvane-notes/n.vtp"));
    EXPECT_TRUE(exists(".orvane-Odd.vtp"));
    EXPECT_TRUE(readOnlyTemporary.existsAsFile());

    ASSERT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(shown.messages[0].contains("Restored \"Pads\"")) << shown.messages[0];
    EXPECT_TRUE(shown.messages[0].contains(fixture.presets.getChildFile(".orvane-Keys.backup").getFullPathName()))
        << shown.messages[0];
    EXPECT_TRUE(shown.messages[0].contains("Removed 4 items")) << shown.messages[0];

    // The kept backup is not reported again.
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(exists(".orvane-Keys.backup/old.vtp"));
    EXPECT_EQ(library.presets.size(), 5);
}

// What the scanner finds of a crash is never hidden, however recent: a set-aside bank whose name is free is back under
// it at once, one beside its bank is kept and reported, a folder being deleted is removed. Left alone without a word:
// items a running operation has claimed, and a young copy or unpacking (another instance may be running it).
TEST(PresetScanSafety, RecentLeftoversAreRestoredOrReported)
{
    LibraryFixture fixture;
    fixture.writePreset(".orvane-Live.importing/Warm/l.vtp");
    fixture.writePreset(".orvane-Gone.deleting/g.vtp");
    fixture.writePreset(".orvane-Pads.backup/a.vtp", 4, "kept", "Ann");
    fixture.writePreset(".orvane-Keys.backup/old.vtp");
    fixture.writePreset("Keys/new.vtp");
    fixture.writePreset(".orvane-Strings.backup/s.vtp");
    fixture.writePreset(".orvane-Brass.deleting/b.vtp");
    const presetpaths::OperationClaim stringsClaim(fixture.presets.getChildFile(".orvane-Strings.backup"));
    const presetpaths::OperationClaim brassClaim(fixture.presets.getChildFile(".orvane-Brass.deleting"));

    orvane::PresetLibrary library;
    kav41test::PresetDialogs shown(library, false);
    ASSERT_TRUE(scanToTheEnd(library));

    EXPECT_EQ(keysOf(library), juce::StringArray({"Keys/new.vtp", "Pads/a.vtp"}));
    EXPECT_EQ(library.presets[1].rating, 4);
    for (const auto* path : {".orvane-Live.importing/Warm/l.vtp", ".orvane-Keys.backup/old.vtp", "Keys/new.vtp",
                             "Pads/a.vtp", ".orvane-Strings.backup/s.vtp", ".orvane-Brass.deleting/b.vtp"})
        EXPECT_TRUE(fixture.presets.getChildFile(path).existsAsFile()) << path;
    for (const auto* path : {".orvane-Gone.deleting", ".orvane-Pads.backup", "Strings"})
        EXPECT_FALSE(fixture.presets.getChildFile(path).exists()) << path;

    ASSERT_EQ(shown.messages.size(), 1);
    const auto& text = shown.messages[0];
    EXPECT_TRUE(text.contains("Restored \"Pads\"")) << text;
    EXPECT_TRUE(text.contains("Kept the backup an interrupted operation left: " +
                              fixture.presets.getChildFile(".orvane-Keys.backup").getFullPathName()))
        << text;
    EXPECT_TRUE(text.contains("Removed 1 item left by interrupted operations")) << text;
    EXPECT_FALSE(text.contains("Strings") || text.contains("Brass") || text.contains("Live")) << text;
}

struct ClaimedLeftoverCase
{
    const char* temporary; // made by the test; the child claims it
    const char* file;      // a file below it (or the temporary itself), by path below the presets folder
    const char* fileAfter; // where that file is once the claiming process has ended; empty when removed
    const char* noteAfter; // what the scan then says of it; the temporary's full path follows a text ending in ": ";
                           // empty when it is removed: then only the total of removed items names it
};

// What a running instance of another process has claimed is in use: a scan (even one that counts everything as stale)
// neither restores, removes nor reports it, nor moves anything into a name its backups left free, as when another
// instance stands between the two renames of a replace. Once that process has gone (a crash drops its locks), the
// next scan tidies each as a leftover.
TEST(PresetScanSafety, TemporariesClaimedByAnotherProcessAreLeftUntilItEnds)
{
    const TestWatchdog watchdog("temporaries claimed by another process", kWatchdogSeconds);
    const std::vector<ClaimedLeftoverCase> cases = {
        {".orvane-Pads.backup", ".orvane-Pads.backup/old.vtp", "Pads/old.vtp",
         "Restored \"Pads\" from the backup an interrupted operation left"},
        {".orvane-Pads.incoming", ".orvane-Pads.incoming/new.vtp", ".orvane-Pads.incoming/new.vtp",
         "Kept the imported bank an interrupted operation left: "},
        {".orvane-Keys.backup", ".orvane-Keys.backup/k.vtp", ".orvane-Keys.backup/k.vtp",
         "Kept the backup an interrupted operation left: "},
        {".orvane-Brass.deleting", ".orvane-Brass.deleting/b.vtp", "", ""},
        {".orvane-Strings.importing", ".orvane-Strings.importing/s.vtp", "", ""},
        {".orvane-Lead.vtp.writing", ".orvane-Lead.vtp.writing", "", ""},
    };

    LibraryFixture fixture;
    fixture.writePreset("Keys/new.vtp");
    juce::Array<juce::File> claimed;
    for (const auto& c : cases)
    {
        fixture.writePreset(c.file);
        claimed.add(fixture.presets.getChildFile(c.temporary));
    }
    const auto before = presettest::snapshotTree(fixture.presets);

    orvane::PresetLibrary library;
    library.staleTemporaryAgeSeconds = 0;
    kav41test::PresetDialogs shown(library, false);

    presettest::ClaimsInAnotherProcess otherInstance(claimed);
    ASSERT_TRUE(otherInstance.isHolding());
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(presettest::snapshotTree(fixture.presets), before);
    EXPECT_EQ(keysOf(library), juce::StringArray({"Keys/new.vtp"}));
    EXPECT_TRUE(shown.messages.isEmpty()) << shown.messages.joinIntoString("\n");

    otherInstance.end();
    library.hasCompletedScan = false;
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_EQ(keysOf(library), juce::StringArray({"Keys/new.vtp", "Pads/old.vtp"}));
    ASSERT_EQ(shown.messages.size(), 1);
    const auto& text = shown.messages[0];
    int removed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.temporary);
        const juce::String fileAfter(c.fileAfter), note(c.noteAfter);
        const auto temporary = fixture.presets.getChildFile(c.temporary);
        EXPECT_EQ(fixture.presets.getChildFile(c.file).exists(), fileAfter == c.file);
        if (fileAfter.isNotEmpty())
            EXPECT_TRUE(fixture.presets.getChildFile(fileAfter).existsAsFile()) << fileAfter;

        // A removed temporary is gone whole, and no note names it (as kept, or as what could not be removed).
        if (fileAfter.isEmpty())
        {
            ++removed;
            EXPECT_FALSE(temporary.exists() || isLink(temporary));
            EXPECT_FALSE(text.contains(temporary.getFullPathName())) << text;
            continue;
        }

        const auto expected = note.endsWith(": ") ? note + temporary.getFullPathName() : note;
        EXPECT_TRUE(text.contains(expected)) << expected << "\nin\n" << text;
    }
    const auto total = "Removed " + presetpaths::countOf(removed, "item", "items") + " left by interrupted operations";
    EXPECT_TRUE(text.contains(total)) << total << "\nin\n" << text;
}

// The presets below a folder, by sorted path relative to it.
juce::StringArray presetsBelow(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& item :
         juce::RangedDirectoryIterator(folder, true, "*.vtp", juce::File::findFiles, juce::File::FollowSymlinks::no))
        paths.add(item.getFile().getRelativePathFrom(folder));
    paths.sort(false);
    return paths;
}

// A bank is replaced while a backup of its name, kept by an earlier scan, lies beside it. At every instant a crash may
// strike, with and without the swap, a library started afresh shows no bank under a name that was no bank before;
// the bank's name holds what it held, or the bank the user had when the crash left the name free, never the old
// leftover; nothing of the user's bank, the leftover or the import is lost; and the notes name each folder kept aside.
TEST(PresetScanSafety, ACrashDuringAReplaceBesideAKeptBackupKeepsTheUsersBankUnderItsName)
{
    constexpr int kArchivePresets = 12;
    const TestWatchdog watchdog("crashes during a replace beside a kept backup", 2 * kWatchdogSeconds);
    const juce::StringArray current{"Current 1.vtp", "Warm/Current 2.vtp"};
    const juce::StringArray leftover{"Leftover 1.vtp", "Soft/Leftover 2.vtp"};
    juce::StringArray imported;
    for (int i = 0; i < kArchivePresets; ++i)
        imported.add("Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp");
    imported.sort(false);

    for (const bool canExchange : {false, true})
    {
        SCOPED_TRACE(canExchange ? "with the swap" : "without the swap");
        LibraryFixture fixture;
        for (const auto& path : current)
            fixture.writePreset("Pads/" + path, 3);
        for (const auto& path : leftover)
            fixture.writePreset(".orvane-Pads.backup/" + path);
        fixture.writePreset("Keys/k.vtp");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);

        juce::Array<juce::File> images;
        {
            presettest::CrashImageLibrary library(fixture.presets, fixture.home.homeFolder(), canExchange);
            kav41test::PresetDialogs yes(library, true);
            ASSERT_TRUE(scanToTheEnd(library));
            presettest::importChosenAndWait(library, archive);
            ASSERT_EQ(library.lastImportResult.getErrorMessage(), "");
            images = library.images;
        }

        bool nameWasEverFree = false, importWasEverInPlace = false;
        for (const auto& image : images)
        {
            SCOPED_TRACE(image.getFileName());
            const auto heldBefore = presetsBelow(image.getChildFile("Pads"));
            const bool nameWasFree = !image.getChildFile("Pads").exists();
            nameWasEverFree = nameWasEverFree || nameWasFree;
            importWasEverInPlace = importWasEverInPlace || heldBefore == imported;
            ASSERT_TRUE(presettest::restoreCrashImage(image, fixture.presets));

            orvane::PresetLibrary restarted;
            kav41test::PresetDialogs shown(restarted, false);
            ASSERT_TRUE(scanToTheEnd(restarted));
            const auto said = shown.messages.joinIntoString("\n");

            juce::StringArray banks;
            for (const auto& row : restarted.bankList)
                banks.add(row.name);
            EXPECT_EQ(banks.joinIntoString(", "), "All Presets, Favorites, Keys, Pads");

            const auto pads = fixture.presets.getChildFile("Pads");
            const auto holds = presetsBelow(pads).joinIntoString(", ");
            EXPECT_EQ(holds, (nameWasFree ? current : heldBefore).joinIntoString(", "));
            EXPECT_NE(holds, leftover.joinIntoString(", "));
            EXPECT_EQ(said.contains("Restored \"Pads\" from the backup an interrupted operation left"), nameWasFree)
                << said;

            juce::Array<juce::StringArray> banksOnDisk{presetsBelow(pads)};
            for (const auto& aside : fixture.presets.findChildFiles(juce::File::findFilesAndDirectories, false,
                                                                    presetpaths::temporaryPrefix + "*"))
            {
                const auto suffix = parseTemporaryName(aside.getFileName()).suffix;
                ASSERT_TRUE(suffix == presetpaths::backupSuffix || suffix == presetpaths::incomingSuffix)
                    << aside.getFileName();
                banksOnDisk.add(presetsBelow(aside));
                const auto kind = suffix == presetpaths::backupSuffix ? "backup" : "imported bank";
                const auto note =
                    "Kept the " + juce::String(kind) + " an interrupted operation left: " + aside.getFullPathName();
                EXPECT_TRUE(said.contains(note)) << note << "\nin\n" << said;
            }
            for (const auto& bank : {current, leftover, imported})
                EXPECT_TRUE(banksOnDisk.contains(bank)) << bank.joinIntoString(", ");
        }

        // The instants that matter were taken: the new bank in place, and without the swap the name left free.
        EXPECT_TRUE(importWasEverInPlace);
        EXPECT_EQ(nameWasEverFree, !canExchange);
    }
}

// Of two backups of one name whose place is free, the later one holds the bank the user last had. While another
// process holds it, the earlier leftover never takes the name: it is kept and reported. Once that process has gone,
// the later one takes its name back.
TEST(PresetScanSafety, AnEarlierBackupNeverTakesTheNameOfALaterOne)
{
    const TestWatchdog watchdog("two backups of one name", kWatchdogSeconds);
    LibraryFixture fixture;
    fixture.writePreset(".orvane-Pads.backup/leftover.vtp");
    fixture.writePreset(".orvane-Pads.backup-2/current.vtp", 4);
    const auto earlier = fixture.presets.getChildFile(".orvane-Pads.backup");
    const auto kept = "Kept the backup an interrupted operation left: " + earlier.getFullPathName();

    orvane::PresetLibrary library;
    kav41test::PresetDialogs shown(library, false);
    juce::Array<juce::File> later{fixture.presets.getChildFile(".orvane-Pads.backup-2")};
    presettest::ClaimsInAnotherProcess otherInstance(later);
    ASSERT_TRUE(otherInstance.isHolding());
    ASSERT_TRUE(scanToTheEnd(library));
    EXPECT_FALSE(fixture.presets.getChildFile("Pads").exists());
    EXPECT_TRUE(keysOf(library).isEmpty());
    EXPECT_EQ(shown.messages.joinIntoString("\n"), kept);

    otherInstance.end();
    library.hasCompletedScan = false;
    ASSERT_TRUE(scanToTheEnd(library));
    ASSERT_EQ(keysOf(library).joinIntoString(", "), "Pads/current.vtp");
    EXPECT_EQ(library.presets[0].rating, 4);
    EXPECT_TRUE(earlier.getChildFile("leftover.vtp").existsAsFile());
    EXPECT_EQ(shown.messages.joinIntoString("\n"),
              kept + "\nRestored \"Pads\" from the backup an interrupted operation left");
}

// The claim an operation takes and the scanners test: it belongs to the folder, not the name, so it follows the folder
// through a rename; a second claim, even of the same process, finds it held at once, without waiting for the holder to
// let go; it goes with its claim. A missing item or a link is never claimed.
TEST(PresetScanSafety, AClaimFollowsItsFolderAndExcludesEveryOtherClaim)
{
    using presetpaths::OperationClaim;
    constexpr int kHolderGuardMs = 10000; // lets a claim that waits for the holder return at all; no timing target
    const TestWatchdog watchdog("a claim of a held folder", kWatchdogSeconds);
    LibraryFixture fixture;
    const auto staging = fixture.presets.getChildFile(".orvane-Pads.importing");
    const auto incoming = fixture.presets.getChildFile(".orvane-Pads.incoming");
    ASSERT_TRUE(staging.createDirectory().wasOk());

    {
        auto claim = std::make_unique<OperationClaim>(staging);
        ASSERT_TRUE(claim->isHeld());
        ASSERT_TRUE(presetpaths::renameWithoutReplacing(staging, incoming));
        EXPECT_TRUE(presetpaths::isClaimed(incoming));
        EXPECT_FALSE(presetpaths::isClaimed(staging));

        // The holder lets go only once the second claim has returned; a claim that waited for it instead would be let
        // in by the holder's guard and return after the release, held.
        juce::WaitableEvent secondReturned{true};
        std::atomic<bool> letGo{false};
        kav41test::JoiningThread holder(
            [&]
            {
                secondReturned.wait(kHolderGuardMs);
                letGo = true;
                claim.reset();
            },
            [&] { secondReturned.signal(); });
        const OperationClaim second(incoming);
        const bool returnedWhileHeld = !letGo.load();
        holder.join();
        EXPECT_TRUE(returnedWhileHeld);
        EXPECT_EQ(second.getState(), OperationClaim::State::heldElsewhere);
    }

    EXPECT_FALSE(presetpaths::isClaimed(incoming));
    EXPECT_TRUE(OperationClaim(incoming).isHeld());
    EXPECT_EQ(OperationClaim(staging).getState(), OperationClaim::State::gone);
    makeLink(fixture.presets.getChildFile(".orvane-Link.backup"), incoming.getFullPathName());
    EXPECT_EQ(OperationClaim(fixture.presets.getChildFile(".orvane-Link.backup")).getState(),
              OperationClaim::State::gone);
}

} // namespace
