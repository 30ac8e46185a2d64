/*
 * Checks that preset banks export to zip archives and import back through orvane::PresetLibrary,
 * inside the temporary home and preset root that LibraryFixture sets up. Each test writes presets,
 * scans the library, and then drives buildTemporaryExport, makeImportPlan, finishPresetExport or
 * the import helpers. It then compares tree snapshots, the dialogs recorded by
 * kav41test::PresetDialogs, and status text. Two local helpers support this: one snapshots
 * everything outside the root, and one lists leftover marker files. With them the tests can
 * require that refused, hostile or failed imports change nothing beyond the new bank. A library
 * must be scanned before it exports or imports.
 */
#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using presettest::LibraryFixture;
using presettest::ZipEntrySpec;

// Files and folders outside the preset root, anywhere in the temporary data home and home folder.
std::map<juce::String, juce::MemoryBlock> outsideTheRoot(const LibraryFixture& fixture)
{
    // The snapshot covers the parent of the data home, so it includes the home folder and the data
    // home together; keys are paths relative to that parent.
    auto tree = presettest::snapshotTree(fixture.home.xdgFolder().getParentDirectory());
    // The root's relative path matches the snapshot keys, so the root and everything in it can be
    // dropped by prefix.
    const auto rootPath = fixture.presets.getRelativePathFrom(fixture.home.xdgFolder().getParentDirectory());

    // erase returns the following iterator, so the loop advances only when nothing was removed;
    // this drops the root's own entry (directories carry a trailing "/") and every entry below it.
    for (auto it = tree.begin(); it != tree.end();)
        it = (it->first == rootPath + "/" || it->first.startsWith(rootPath + "/")) ? tree.erase(it) : std::next(it);

    return tree;
}

// Recursively collects every file or folder whose name carries either marker, as full paths; an
// empty result means no such leftover remains anywhere below the folder.
juce::StringArray temporariesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        if (item.getFile().getFileName().startsWith(".orvane-") || item.getFile().getFileName().endsWith(".writing"))
            names.add(item.getFile().getFullPathName());
    return names;
}

// Selecting the bank is what chooses the export's contents; a failure is only a non-fatal
// expectation, so the caller still gets whatever file buildTemporaryExport left in archive.
juce::File exportBank(orvane::PresetLibrary& library, const juce::String& bank)
{
    library.selectedBank = bank;
    juce::File archive;
    const auto result = library.buildTemporaryExport(archive);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    return archive;
}

// Only the selected bank is exported, with entries relative to the root, and the Keys preset stays
// out; the archive goes to the settings' temp folder.
TEST(PresetArchive, ExportingABankGivesItsEntryPaths)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/Warm/Soft.vtp");
    fixture.writePreset("Pads/Lead.vtp");
    fixture.writePreset("Keys/k.vtp");
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);

    const auto archive = exportBank(library, "Pads");
    EXPECT_EQ(archive, library.settings.getTempFolder().getChildFile("KAV-41 Pads Presets.zip"));
    // Entry names keep the bank folder and any category folders, so "Pads/Warm/Soft.vtp" keeps its
    // category and "Pads/Lead.vtp" lies loose in the bank.
    EXPECT_EQ(presettest::zipEntryNames(archive), juce::StringArray({"Pads/Lead.vtp", "Pads/Warm/Soft.vtp"}));
    EXPECT_EQ(library.statusText, "Exported 2 presets");
    // A successful export leaves no marker files in the temp folder.
    EXPECT_TRUE(temporariesIn(library.settings.getTempFolder()).isEmpty());

    // A second export while the first archive is still there gets a numbered name.
    EXPECT_EQ(exportBank(library, "Pads").getFileName(), "KAV-41 Pads Presets2.zip");

    // "All Presets" cannot be exported, and an empty favourites list gives nothing to export;
    // buildPresetArchive with an empty preset list refuses in the same words.
    juce::File none;
    library.selectedBank = "All Presets";
    EXPECT_EQ(library.buildTemporaryExport(none).getErrorMessage(), "Select a bank to export");
    library.selectedBank = "Favorites";
    EXPECT_EQ(library.buildTemporaryExport(none).getErrorMessage(), "No presets to export");
    EXPECT_EQ(library.buildPresetArchive({}, archive).getErrorMessage(), "No presets to export");
}

// Round-trips a bank. Declining the overwrite question keeps the old bank, accepting replaces it
// byte for byte, and after the bank is deleted a re-import restores it.
TEST(PresetArchive, AnExportedBankImportsByteIdenticalAndReplacingAsksFirst)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/Warm/Soft.vtp", 4, "warm", "Ann");
    const auto lead = fixture.writePreset("Pads/Lead.vtp");
    fixture.writePreset("Keys/k.vtp");
    const auto bankFolder = fixture.presets.getChildFile("Pads");
    const auto original = presettest::snapshotTree(bankFolder);
    // The favourites file is written through a throwaway library before the tested one is built,
    // so the scan picks it up.
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), {"Pads/Lead.vtp", "Keys/k.vtp"});

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto archive = exportBank(library, "Pads");

    // Replacing the existing bank: the user is asked; declining changes nothing.
    kav41test::PresetDialogs declined(library, false);
    presettest::importChosenAndWait(library, archive);
    EXPECT_EQ(declined.titles, juce::StringArray({"Overwrite Bank"}));
    EXPECT_EQ(declined.questions[0], "Bank \"Pads\" already exists. Replace it with the imported bank?");
    // After the refusal the bank folder must match its first snapshot byte for byte.
    EXPECT_EQ(presettest::snapshotTree(bankFolder), original);

    // Accepting replaces it: the old bank's favourites and the current preset in it are forgotten.
    library.setCurrentPresetFile(lead);
    // Accepting asks exactly one question; the tree matches again because the archive holds the
    // same bytes.
    kav41test::PresetDialogs accepted(library, true);
    presettest::importChosenAndWait(library, archive);
    EXPECT_EQ(accepted.titles.size(), 1);
    EXPECT_EQ(presettest::snapshotTree(bankFolder), original);
    // Only the favourite inside the replaced bank is dropped; the Keys favourite survives.
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"Keys/k.vtp"}));
    EXPECT_EQ(library.currentPresetFile, juce::File());
    EXPECT_EQ(library.statusText, "Imported 2 presets");
    // Replacing leaves no marker files below the root.
    EXPECT_TRUE(temporariesIn(fixture.presets).isEmpty());

    // Removed and imported again: the bank comes back exactly, selected, with its category.
    ASSERT_TRUE(library.deletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank").wasOk());
    ASSERT_FALSE(bankFolder.exists());
    // Deleting triggers a rescan, which must finish before the next import so the import sees the
    // bank as gone.
    LibraryFixture::pumpUntil([&] { return library.isScanReady; });
    presettest::importChosenAndWait(library, archive);
    EXPECT_EQ(presettest::snapshotTree(bankFolder), original);
    // The import rescans as well; selection and categories are checked only once that scan is
    // ready.
    LibraryFixture::pumpUntil([&] { return library.isScanReady; });
    EXPECT_EQ(library.selectedBank, "Pads");
    ASSERT_EQ(library.categoryList.size(), 1);
    EXPECT_EQ(library.categoryList[0].name, "Warm");
    // Both Pads presets are listed under the restored selection.
    EXPECT_EQ(library.filteredIndices.size(), 2);
}

// Favourites of two banks with the same category and name get distinct entries, and the archive imports as a bank.
TEST(PresetArchive, TheFavouritesExportHasUniqueEntriesAndImportsAsABank)
{
    // Different numbers give each preset distinct bytes, so the content checks can tell which
    // source landed under which name.
    LibraryFixture fixture;
    const auto padsSoft = fixture.writePreset("Pads/Warm/Soft.vtp", 1);
    const auto keysSoft = fixture.writePreset("Keys/Warm/Soft.vtp", 2);
    const auto keysTop = fixture.writePreset("Keys/Top.vtp", 3);
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(),
                       {"Pads/Warm/Soft.vtp", "Keys/Warm/Soft.vtp", "Keys/Top.vtp"});

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto archive = exportBank(library, "Favorites");

    // The entries are rebased under "Favorites"; the Pads copy of Warm/Soft.vtp is the one that
    // gets the " 2" suffix, as the content checks below confirm.
    EXPECT_EQ(presettest::zipEntryNames(archive),
              juce::StringArray({"Favorites/Top.vtp", "Favorites/Warm/Soft.vtp", "Favorites/Warm/Soft 2.vtp"}));

    // A "Favorites" top folder is kept in topFolder but imports under a different bank name, so
    // the reserved name is never created as a bank.
    const auto plan = library.makeImportPlan(archive, fixture.presets);
    EXPECT_EQ(plan.topFolder, "Favorites");
    EXPECT_EQ(plan.bankName, "Imported Favorites");

    presettest::importChosenAndWait(library, archive);
    const auto bank = fixture.presets.getChildFile("Imported Favorites");
    EXPECT_EQ(bank.getChildFile("Top.vtp").loadFileAsString(), keysTop.loadFileAsString());
    EXPECT_EQ(bank.getChildFile("Warm/Soft.vtp").loadFileAsString(), keysSoft.loadFileAsString());
    EXPECT_EQ(bank.getChildFile("Warm/Soft 2.vtp").loadFileAsString(), padsSoft.loadFileAsString());
}

// One row of the plan table: the archive's file name, its entry names, and the bank name and top
// folder that makeImportPlan must choose.
struct PlanCase
{
    const char* archiveName;
    std::vector<const char*> entries;
    const char* bankName;
    const char* topFolder;
};

TEST(PresetArchive, ImportPlans)
{
    LibraryFixture fixture;
    orvane::PresetLibrary library;
    // The rows show these rules. One top folder shared by every counted entry names the bank.
    // Mixed top folders or loose presets fall back to the archive name without ".zip". Archive
    // names that would give "All Categories", ".", "..", or a ".orvane-" prefix become "Imported
    // Presets". Entries with parent or dot pieces, marker names, or files other than presets are
    // not counted. When nothing is left to count, the bank name is empty.
    const PlanCase cases[] = {
        {"x.zip", {"Pads/Warm/Soft.vtp", "Pads/Lead.vtp"}, "Pads", "Pads"},
        {"MyPads.zip", {"A/a.vtp", "B/b.vtp"}, "MyPads", ""},
        {"MyPads.zip", {"Pads/a.vtp", "top.vtp"}, "MyPads", ""},
        {"All Categories.zip", {"a.vtp"}, "Imported Presets", ""},
        {"x.zip", {"***/a.vtp"}, "***", "***"},
        {"Pads#.zip", {"a.vtp"}, "Pads#", ""},
        {"..zip", {"a.vtp"}, "Imported Presets", ""},
        {"...zip", {"a.vtp"}, "Imported Presets", ""},
        {"~.zip", {"a.vtp"}, "~", ""},
        {"~root.zip", {"a.vtp"}, "~root", ""},
        {"x.zip", {"~/a.vtp", "Keys/b.vtp"}, "x", ""},
        {"x.zip", {"~/a.vtp", "~/b.vtp"}, "~", "~"},
        {"x.zip", {"Pads /a.vtp"}, "Pads ", "Pads "},
        {"x.zip", {"Pads#/a.vtp"}, "Pads#", "Pads#"},
        {"x.zip", {"Warm:/a.vtp"}, "Warm:", "Warm:"},
        {".orvane-x.zip", {"a.vtp"}, "Imported Presets", ""},
        {"x.zip", {".orvane-Pads/a.vtp", "Keys/.../b.vtp", "Keys/c.vtp"}, "Keys", "Keys"},
        {"x.zip", {".../a.vtp", "Pads/.orvane-b.vtp"}, "", ""},
        {"x.zip", {"../Pads/a.vtp", "Keys/./b.vtp", "Keys\\c.vtp"}, "Keys", "Keys"},
        {"x.zip", {"Favorites/a.vtp"}, "Imported Favorites", "Favorites"},
        {"x.zip", {"All Presets/a.vtp"}, "Imported Presets", "All Presets"},
        {"x.zip", {"readme.txt", "Pads/"}, "", ""},
        {"x.zip", {"../evil.vtp", "./x.vtp"}, "", ""},
    };

    for (const auto& c : cases)
    {
        std::vector<ZipEntrySpec> entries;
        for (const auto* name : c.entries)
            entries.push_back({name, "<S/>"});
        // literalChild keeps names such as "~.zip" or "..zip" as plain file names under the home
        // folder.
        const auto archive = presetpaths::literalChild(fixture.home.homeFolder(), c.archiveName);
        presettest::writeZip(archive, entries);

        const auto plan = library.makeImportPlan(archive, fixture.presets);
        // The archive name and first entry identify the failing row.
        EXPECT_EQ(plan.bankName, c.bankName) << c.archiveName << " " << c.entries[0];
        EXPECT_EQ(plan.topFolder, c.topFolder) << c.archiveName << " " << c.entries[0];
        // A chosen bank must always be a direct child of the root; an empty bank name means no
        // plan to check.
        if (plan.bankName.isNotEmpty())
        {
            EXPECT_EQ(plan.bankFolder.getParentDirectory(), fixture.presets);
        }
    }
}

// Archives whose names would make "." or ".." import as "Imported Presets"; a leading "~" is a plain name. All stay
// inside the root.
TEST(PresetArchive, ArchiveNamesImportInsideTheRoot)
{
    // Each archive name gets a fresh fixture, so banks from earlier names cannot collide.
    for (const auto& [name, bank] : {std::pair<const char*, const char*>{"..zip", "Imported Presets"},
                                     {"...zip", "Imported Presets"},
                                     {"~.zip", "~"},
                                     {"~root.zip", "~root"}})
    {
        LibraryFixture fixture;
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);

        // The archive lies inside the snapshot area, so it is written before the outside snapshot
        // is taken and does not count as a change.
        const auto archive = presetpaths::literalChild(fixture.home.xdgFolder(), name);
        presettest::writeZip(archive, {{"a.vtp", "<S/>"}});
        const auto outsideBefore = outsideTheRoot(fixture);

        presettest::importChosenAndWait(library, archive);

        // literalDescendant keeps "~" as a folder name inside the root rather than the home
        // folder.
        EXPECT_TRUE(presetpaths::literalDescendant(fixture.presets, juce::String(bank) + "/a.vtp").existsAsFile())
            << name;
        EXPECT_EQ(outsideTheRoot(fixture), outsideBefore) << name;
        // The imported bank becomes the selected one under the same name.
        EXPECT_EQ(library.selectedBank, bank) << name;
    }
}

// One hostile archive: a label for messages, the entries to write, and the files that must end up
// in the new bank.
struct HostileCase
{
    const char* what;
    std::vector<ZipEntrySpec> entries;
    juce::StringArray installed; // files of the new bank, below its folder
};

// Every entry either lands inside the new bank or is skipped; nothing outside the root changes.
TEST(PresetArchive, HostileEntriesAreSkippedOrContained)
{
    // A single shared top folder puts the files directly in the bank ("ok.vtp"). When "~", "~root"
    // or an absolute path adds top folders, those pieces become plain folders inside the bank
    // ("tmp/evil.vtp"). Symbolic links and later duplicates, including "Bank//ok.vtp", are
    // skipped.
    const HostileCase cases[] = {
        {"parent pieces", {{"Bank/ok.vtp", "ok"}, {"../evil.vtp", "x"}, {"Bank/../../evil.vtp", "x"}}, {"ok.vtp"}},
        {"deep escape", {{"Bank/ok.vtp", "ok"}, {"Bank/../../../../../../evil.vtp", "x"}}, {"ok.vtp"}},
        {"backslashes", {{"Bank/ok.vtp", "ok"}, {"Bank\\..\\..\\evil.vtp", "x"}}, {"ok.vtp"}},
        {"home folder",
         {{"Bank/ok.vtp", "ok"}, {"~/x.vtp", "x"}, {"~root/x.vtp", "x"}},
         {"Bank/ok.vtp", "~/x.vtp", "~root/x.vtp"}},
        {"absolute path", {{"Bank/ok.vtp", "ok"}, {"/tmp/evil.vtp", "x"}}, {"Bank/ok.vtp", "tmp/evil.vtp"}},
        {"symbolic link", {{"Bank/ok.vtp", "ok"}, {"Bank/link.vtp", "/etc/passwd", true}}, {"ok.vtp"}},
        {"duplicates", {{"Bank/ok.vtp", "ok"}, {"Bank/ok.vtp", "second"}, {"Bank//ok.vtp", "third"}}, {"ok.vtp"}},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        const auto outsideBefore = outsideTheRoot(fixture);
        const auto rootBefore = presettest::snapshotTree(fixture.presets);

        // getChildFile is enough here because the name holds nothing special.
        const auto archive = fixture.home.xdgFolder().getChildFile("hostile.zip");
        presettest::writeZip(archive, c.entries);
        // This snapshot includes the archive, and it is the baseline the import must leave
        // untouched.
        const auto outsideWithArchive = outsideTheRoot(fixture);

        const auto plan = library.makeImportPlan(archive, fixture.presets);
        // The plan comes from makeImportPlan, so the import uses the bank folder the planner
        // picked.
        const auto result = presettest::importAndWait(library, archive, plan, false);
        ASSERT_TRUE(result.wasOk()) << c.what << ": " << result.getErrorMessage();

        EXPECT_EQ(outsideTheRoot(fixture), outsideWithArchive) << c.what;
        // Writing the archive must be the only change outside the root, adding exactly one entry.
        EXPECT_EQ(outsideWithArchive.size(), outsideBefore.size() + 1) << c.what;

        auto rootAfter = presettest::snapshotTree(fixture.presets);
        // Each pre-existing root file keeps its bytes; operator[] yields an empty block for a
        // vanished path, so a removal fails too.
        for (const auto& [path, bytes] : rootBefore)
            EXPECT_EQ(rootAfter[path], bytes) << c.what << " " << path;

        // Only the new bank was added, holding the presets that were not skipped (the first of duplicates).
        juce::StringArray added;
        // New non-directory paths are compared relative to the new bank folder by stripping its
        // name and the following slash.
        for (const auto& [path, bytes] : rootAfter)
            if (rootBefore.count(path) == 0 && !path.endsWith("/"))
                added.add(path.fromFirstOccurrenceOf(plan.bankFolder.getFileName() + "/", false, false));
        EXPECT_EQ(added, c.installed) << c.what;
        EXPECT_TRUE(plan.bankFolder.isAChildOf(fixture.presets));
        for (const auto& path : added)
        {
            // Only ok.vtp has known content, and "ok" proves the first of any duplicates won.
            if (path.endsWith("ok.vtp"))
            {
                EXPECT_EQ(plan.bankFolder.getChildFile(path).loadFileAsString(), "ok") << c.what;
            }
        }
        // No marker files may remain anywhere below the root.
        EXPECT_TRUE(temporariesIn(fixture.presets).isEmpty()) << c.what;
    }
}

struct RefusedCase
{
    const char* what;
    std::vector<ZipEntrySpec> entries;
    const char* message;
};

// Refused archives and imports that fail halfway leave the library exactly as it was.
TEST(PresetArchive, RefusedAndFailedImportsChangeNothing)
{
    std::vector<ZipEntrySpec> tooMany;
    // The loop runs to kMaxArchiveEntries inclusive, which gives one entry over the limit.
    for (int i = 0; i <= orvane::PresetLibrary::kMaxArchiveEntries; ++i)
        tooMany.push_back({"Pads/p" + juce::String(i) + ".vtp", "x"});

    // The fourth ZipEntrySpec field is a size claimed in the archive. A claim of 300 MB is refused
    // for the total before anything unpacks. A claim of 4 bytes that the data exceeds fails
    // partway, when the preset is being finished.
    const RefusedCase cases[] = {
        {"too many entries", tooMany, "Preset archive has more than 10000 entries"},
        {"too large",
         {{"Pads/a.vtp", "x"}, {"Pads/b.vtp", "y", false, 300 * 1024 * 1024}},
         "Preset archive unpacks to more than 256 MB"},
        {"false size",
         {{"Pads/a.vtp", "fine"}, {"Pads/b.vtp", "much more than it claims", false, 4}},
         "Could not finish imported preset"},
        {"nothing to import", {{"Pads/readme.txt", "x"}}, "Preset archive contains no importable presets"},
    };

    // Each refusal is tried with Pads absent and with an existing Pads bank that the import would
    // replace.
    for (const bool replacing : {false, true})
    {
        for (const auto& c : cases)
        {
            LibraryFixture fixture;
            fixture.writePreset("Keys/k.vtp");
            if (replacing)
                fixture.writePreset("Pads/Old.vtp", 5, "keep me");
            orvane::PresetLibrary library;
            LibraryFixture::scan(library);
            const auto before = presettest::snapshotTree(fixture.presets);

            const auto archive = fixture.home.homeFolder().getChildFile("refused.zip");
            presettest::writeZip(archive, c.entries);
            // A plan built by hand aims at Pads in the root, so the refusal comes from the import
            // itself.
            const PresetImportPlan plan{"Pads", fixture.presets.getChildFile("Pads"), "Pads"};

            EXPECT_EQ(presettest::importAndWait(library, archive, plan, true).getErrorMessage(), c.message) << c.what;
            EXPECT_EQ(presettest::snapshotTree(fixture.presets), before) << c.what;

            // Going through the chooser with every question answered yes must also change nothing
            // and show exactly one message.
            kav41test::PresetDialogs yes(library, true);
            presettest::importChosenAndWait(library, archive);
            EXPECT_EQ(presettest::snapshotTree(fixture.presets), before) << c.what;
            EXPECT_EQ(yes.messages.size(), 1) << c.what;
        }
    }
}

// Two roots give two cases. An editable root that lacks Pads cannot shadow a read-only root that
// has Pads, so the import is refused. Once no root is editable, there is nowhere left to import
// to.
TEST(PresetArchive, ImportRefusesBanksThatCannotBeWrittenThere)
{
    LibraryFixture fixture;
    const auto factory = fixture.home.homeFolder().getChildFile("FactoryRoot");
    factory.getChildFile("Pads").createDirectory();
    // The factory root's bank holds a preset, so Pads exists there when the import plans.
    factory.getChildFile("Pads/x.vtp").replaceWithText("<S/>");

    orvane::PresetLibrary library;
    library.roots.add({fixture.presets, {}, "Factory", false, true});
    library.roots.add({factory, {}, "Factory", false, false});
    LibraryFixture::scan(library);

    const auto archive = fixture.home.homeFolder().getChildFile("pads.zip");
    presettest::writeZip(archive, {{"Pads/a.vtp", "<S/>"}});

    kav41test::PresetDialogs user(library, false);
    presettest::importChosenAndWait(library, archive);
    EXPECT_EQ(user.messages, juce::StringArray({"Bank \"Pads\" already exists and cannot be overwritten"}));
    EXPECT_FALSE(fixture.presets.getChildFile("Pads").exists());

    // A plan whose bank folder lies outside every root must fail without creating that folder.
    const PresetImportPlan outside{"Pads", fixture.home.homeFolder().getChildFile("Pads"), "Pads"};
    EXPECT_TRUE(presettest::importAndWait(library, archive, outside, false).failed());
    EXPECT_FALSE(outside.bankFolder.exists());

    // With the first root made read-only, no editable root remains and the import is refused
    // before any bank check.
    library.roots.getReference(0).editable = false;
    user.messages.clear();
    presettest::importChosenAndWait(library, archive);
    EXPECT_EQ(user.messages, juce::StringArray({"No editable preset root"}));
}

// finishPresetExport moves the temporary archive to the destination the user chose. It asks before
// overwriting an existing file and removes the temporary in every outcome.
TEST(PresetArchive, FinishingAnExportAsksBeforeReplacingAnArchive)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/Lead.vtp");
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto exports = fixture.home.homeFolder().getChildFile("Exports");
    exports.createDirectory();

    // Declined: the existing archive stays and the temporary one is removed.
    const auto existing = exports.getChildFile("Mine.zip");
    existing.replaceWithText("old archive");
    auto temporary = exportBank(library, "Pads");
    kav41test::PresetDialogs no(library, false);
    library.finishPresetExport(temporary, existing);
    EXPECT_EQ(no.titles, juce::StringArray({"Replace Archive"}));
    EXPECT_EQ(no.questions[0], "An archive named \"Mine.zip\" already exists. Replace it?");
    // Declining keeps the old file's bytes; the temporary is still deleted.
    EXPECT_EQ(existing.loadFileAsString(), "old archive");
    EXPECT_FALSE(temporary.exists());

    // Accepted: replaced.
    temporary = exportBank(library, "Pads");
    kav41test::PresetDialogs yes(library, true);
    library.finishPresetExport(temporary, existing);
    EXPECT_EQ(presettest::zipEntryNames(existing), juce::StringArray({"Pads/Lead.vtp"}));
    EXPECT_FALSE(temporary.exists());

    // A new destination needs no question; a chosen folder gets the default name; ".zip" is added when missing.
    kav41test::PresetDialogs none(library, true);
    // These rows show how the destination is chosen. A folder gets the default "KAV-41 Pads
    // Presets.zip" inside it, a name without an extension gets ".zip" appended, and an existing
    // ".ZIP" extension is kept as written.
    for (const auto& [chosen, expected] :
         {std::pair<juce::File, juce::File>{exports, exports.getChildFile("KAV-41 Pads Presets.zip")},
          {exports.getChildFile("Plain"), exports.getChildFile("Plain.zip")},
          {exports.getChildFile("Bank.ZIP"), exports.getChildFile("Bank.ZIP")}})
    {
        temporary = exportBank(library, "Pads");
        library.finishPresetExport(temporary, chosen);
        EXPECT_EQ(presettest::zipEntryNames(expected), juce::StringArray({"Pads/Lead.vtp"})) << expected.getFileName();
        EXPECT_FALSE(temporary.exists());
    }
    // None of these three destinations existed, so no question was asked.
    EXPECT_TRUE(none.titles.isEmpty());

    // Cancelled: the temporary archive goes.
    temporary = exportBank(library, "Pads");
    // An empty destination counts as a cancelled save.
    library.finishPresetExport(temporary, {});
    EXPECT_FALSE(temporary.exists());
    EXPECT_TRUE(temporariesIn(exports).isEmpty());
    // An iterator equal to the default end iterator means no zip file remains in the temp folder.
    EXPECT_TRUE(juce::RangedDirectoryIterator(library.settings.getTempFolder(), false, "*.zip") ==
                juce::RangedDirectoryIterator());

    // The temporary was already deleted, so copying it reports a missing archive.
    EXPECT_EQ(orvane::PresetLibrary::copyArchiveTo(temporary, existing).getErrorMessage(),
              "Preset archive does not exist");
}
// One row of the size-limit table: entries, the text the user sees, and the Pads files expected on
// disk afterwards.
struct SizeLimitCase
{
    const char* what;
    std::vector<ZipEntrySpec> entries;
    const char* message;    // shown to the user
    juce::StringArray pads; // the files of bank "Pads" afterwards
};

// A preset entry larger than a preset may be is left out before anything is unpacked and reported like every other
// dropped entry; an archive left with no preset replaces nothing. One at the limit is imported and listed.
TEST(PresetArchive, EntriesOverThePresetSizeLimitAreLeftOutBeforeUnpacking)
{
    // The atLimit string is exactly kMaxPresetFileBytes one-byte characters, and overLimit is one
    // byte more.
    const auto atLimit = juce::String::repeatedString("a", (int)kMaxPresetFileBytes);
    const auto overLimit = atLimit + "a";

    // If only oversized presets are left out and nothing remains, the old bank (Old 1, Old 2)
    // stays. Otherwise the old bank is replaced by what remains. A size claimed over the limit is
    // dropped just like real oversize data.
    const SizeLimitCase cases[] = {
        {"only an oversized preset",
         {{"Pads/Big.vtp", overLimit}},
         "Preset archive contains no importable presets. 1 entry of the archive was left out: \"Pads/Big.vtp\" "
         "(larger than 16.0 MB)",
         {"Old 1.vtp", "Old 2.vtp"}},
        {"an oversized preset beside a small one",
         {{"Pads/Big.vtp", overLimit}, {"Pads/Small.vtp", "<S/>"}},
         "Imported 1 preset. 1 entry of the archive was left out: \"Pads/Big.vtp\" (larger than 16.0 MB)",
         {"Small.vtp"}},
        {"a size claimed over the limit",
         {{"Pads/Claims.vtp", "<S/>", false, kMaxPresetFileBytes + 1}, {"Pads/Small.vtp", "<S/>"}},
         "Imported 1 preset. 1 entry of the archive was left out: \"Pads/Claims.vtp\" (larger than 16.0 MB)",
         {"Small.vtp"}},
        {"a preset at the limit", {{"Pads/Full.vtp", atLimit}}, "Imported 1 preset", {"Full.vtp"}},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Pads/Old 1.vtp");
        fixture.writePreset("Pads/Old 2.vtp");
        orvane::PresetLibrary library;
        // The dialog recorder answers yes, so the replace question never stops the import.
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);

        const auto archive = fixture.home.homeFolder().getChildFile("pads.zip");
        presettest::writeZip(archive, c.entries);
        presettest::importChosenAndWait(library, archive);
        // A refusal shows a dialog message, while success only sets the status text, so whichever
        // exists is compared.
        const auto shown = yes.messages.isEmpty() ? library.statusText : yes.messages.joinIntoString("\n");
        EXPECT_EQ(shown, c.message) << c.what;
        // A rescan refreshes bankList from disk before the count check.
        LibraryFixture::scan(library);

        juce::StringArray pads;
        for (const auto& name : presettest::listEverything(fixture.presets.getChildFile("Pads")))
            pads.add(name);
        EXPECT_EQ(pads, c.pads) << c.what;

        // The listed count for Pads must match the files on disk, so the library never lists a
        // preset that was left out.
        int listed = 0;
        for (const auto& row : library.bankList)
            if (row.name == "Pads")
                listed = row.count;
        EXPECT_EQ(listed, c.pads.size()) << c.what;
        EXPECT_TRUE(temporariesIn(fixture.presets).isEmpty()) << c.what;
    }
}
} // namespace
