/*
 * Checks that the preset library acts on the exact folder or file a scan found for each row, and
 * that a failed file step changes nothing. Each case builds its own fixture tree, scans it into a
 * fresh library, runs one operation, and compares the disk and the lists with what they were or
 * should be. RefusingLibrary makes chosen rename, create or remove steps fail by wrapping the
 * library's overridable steps. ImmutableFlag pins one file so that the library's own checks meet a
 * real refusal. expectListsMatchDisk closes most cases: it waits for the rescan the operation
 * queued, then compares the lists with a fresh scan.
 */
#include "PresetTestSupport.h"
#include "support/PresetTrees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// Every bank, category and preset row acts on the folder or file the scan found for it, never on one found again from
// the name it shows; and every file operation is all or nothing, with the lists matching the disk afterwards.

namespace
{
using orvane::PresetLibrary;
using presettest::LibraryFixture;

using kav41test::awkwardRows;
using kav41test::describe;
using kav41test::relativeFolder;
using kav41test::treeOutside;

// Lists only the folder's direct children, without following links. The names are sorted
// case-sensitively so that two listings compare equal whatever order the directory returns.
juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

// Returns every row with exactly this name, not just the first, so callers that assert a size of
// one catch duplicate rows as well as missing ones.
juce::Array<PresetListRow> rowsNamed(const juce::Array<PresetListRow>& rows, const juce::String& name)
{
    juce::Array<PresetListRow> found;
    for (const auto& row : rows)
        if (row.name == name)
            found.add(row);
    return found;
}

// Finds the list index by file identity, not by name, and returns -1 when the scan did not list
// the file.
int indexOfFile(const PresetLibrary& library, const juce::File& file)
{
    for (int i = 0; i < library.presets.size(); ++i)
        if (library.presets[i].file == file)
            return i;
    return -1;
}

// Waits for the rescan an operation started, then compares the lists with a fresh scan of the disk.
void expectListsMatchDisk(PresetLibrary& library, const juce::File& presets, const juce::String& context)
{
    // A fatal assertion inside this void helper returns only from the helper, and the calling test
    // goes on to its later checks.
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting() && library.isScanReady; })) << context;
    EXPECT_EQ(presettest::describeLists(library), presettest::describeFreshScan(library)) << context;
    // Any temporary left under the presets folder means the operation was not all or nothing.
    EXPECT_TRUE(presettest::findTemporaries(presets).isEmpty())
        << context << ": " << presettest::findTemporaries(presets).joinIntoString(", ");
}

// Each awkward row gets a fresh fixture and library, so rows whose names clean to the same text
// never share one tree.
TEST(PresetRowTargets, RowsThatCleanAlikeStayApartAndKeepTheirOwnFolders)
{
    for (const auto& row : awkwardRows())
    {
        LibraryFixture fixture;
        for (const auto& path : row.presets)
            fixture.writePreset(path);
        PresetLibrary library;
        // The bank is selected before the scan so that the scan fills categoryList for it. The
        // category check below first confirms the scan kept this selection.
        library.selectedBank = row.bank;
        LibraryFixture::scan(library);

        // Each bank folder on disk is one bank row standing for that folder.
        juce::StringArray bankFolders;
        // The first path component is the bank folder. Adding each only once gives one expected
        // bank row per folder when several presets share a bank.
        for (const auto& path : row.presets)
            bankFolders.addIfNotAlreadyThere(presetpaths::split(path)[0]);
        for (const auto& bank : bankFolders)
        {
            const auto rows = rowsNamed(library.bankList, bank);
            ASSERT_EQ(rows.size(), 1) << describe(row) << ": bank " << bank;
            // literalChild names the folder exactly as written on disk, so a row pointing at a
            // cleaned or re-resolved name fails this comparison.
            EXPECT_EQ(rows[0].folder.getFullPathName(),
                      presetpaths::literalChild(fixture.presets, bank).getFullPathName())
                << describe(row);
        }

        // Bank-only rows have an empty category, so they skip the category check.
        if (row.category.isNotEmpty())
        {
            ASSERT_EQ(library.selectedBank, row.bank);
            const auto rows = rowsNamed(library.categoryList, row.category);
            ASSERT_EQ(rows.size(), 1) << describe(row);
            EXPECT_EQ(rows[0].folder.getFullPathName(),
                      presetpaths::literalDescendant(fixture.presets, relativeFolder(row)).getFullPathName())
                << describe(row);
        }
    }
}

// Remove, move into, rename inside and export: each touches the awkward row's folder only (export touches nothing),
// the questions name the row as shown, and the lists match the disk afterwards.
TEST(PresetRowTargets, OperationsOnARowTouchOnlyItsFolder)
{
    enum Operation
    {
        removeRow,
        moveIntoRow,
        renameInsideRow,
        exportBank
    };

    for (const auto& row : awkwardRows())
    {
        // Every operation runs against its own new fixture, so an earlier operation's changes
        // cannot hide a later one's effect.
        for (const auto operation : {removeRow, moveIntoRow, renameInsideRow, exportBank})
        {
            const auto context = describe(row) + " operation " + juce::String(int(operation));
            LibraryFixture fixture;
            for (const auto& path : row.presets)
                fixture.writePreset(path);
            // This preset lies outside the row's folder. It is the source for the move, and every
            // other operation must leave it alone.
            const auto elsewhere = fixture.writePreset("Elsewhere/m.vtp");
            const auto folder = presetpaths::literalDescendant(fixture.presets, relativeFolder(row));
            ASSERT_TRUE(folder.isDirectory()) << context;

            PresetLibrary library;
            LibraryFixture::scan(library);
            // This is the expected tree outside the row's folder. Each branch erases only the
            // entries its operation is meant to change, and the remainder must match afterwards.
            auto outside = treeOutside(fixture.presets, relativeFolder(row));
            const auto inside = namesIn(folder);

            if (operation == removeRow)
            {
                // The dialogs answer yes to every question and record each question asked, so the
                // exact wording can be checked.
                kav41test::PresetDialogs yes(library, true);
                const auto kind = juce::String(row.category.isEmpty() ? "Bank" : "Category");
                const auto name = row.category.isEmpty() ? row.bank : row.category;
                library.confirmDeletePresetLocation(library.resolvePresetLocation(row.bank, row.category), kind, name,
                                                    false);

                // The row's folder holds presets, so two questions are expected in this order: the
                // warning about contents, then the confirmation naming the row as it is shown.
                juce::StringArray questions;
                questions.add("This " + kind.toLowerCase() +
                              " contains presets or folders. Delete it and all contents?");
                questions.add("Delete " + kind.toLowerCase() + " \"" + name + "\"?");
                // The deletion finishes after this call returns, so the test waits for it before
                // checking the folder.
                ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting(); })) << context;
                EXPECT_EQ(yes.questions, questions) << context;
                EXPECT_FALSE(folder.exists()) << context;
                // The removed folder's own entry, keyed with a trailing slash, is no longer
                // expected outside.
                outside.erase(relativeFolder(row) + "/");
            }
            else if (operation == moveIntoRow)
            {
                ASSERT_TRUE(
                    library.movePreset(elsewhere, library.resolvePresetLocation(row.bank, row.category)).wasOk())
                    << context;

                auto expected = inside;
                expected.add("m.vtp");
                expected.sort(false);
                EXPECT_EQ(namesIn(folder), expected) << context;
                // The moved file has left Elsewhere, so its entry is no longer expected.
                outside.erase("Elsewhere/m.vtp");
            }
            else if (operation == renameInsideRow)
            {
                // Every awkward row has b.vtp directly in its folder, and the assertion below
                // stops the case if the scan did not list it.
                const auto index = indexOfFile(library, folder.getChildFile("b.vtp"));
                ASSERT_GE(index, 0) << context;
                ASSERT_TRUE(library.renamePreset(library.presets.getReference(index), "Renamed").wasOk()) << context;

                auto expected = inside;
                // The new name gets the .vtp extension: "Renamed" becomes "Renamed.vtp" in place
                // of b.vtp.
                expected.set(expected.indexOf("b.vtp"), "Renamed.vtp");
                expected.sort(false);
                EXPECT_EQ(namesIn(folder), expected) << context;
            }
            else
            {
                // The export reads the bank from selectedBank rather than from an argument.
                library.selectedBank = row.bank;
                juce::File archive;
                ASSERT_TRUE(library.buildTemporaryExport(archive).wasOk()) << context;

                juce::StringArray expected;
                for (const auto& path : row.presets)
                    if (path.startsWith(row.bank + "/"))
                        expected.add(path);
                auto entries = presettest::zipEntryNames(archive);
                entries.sort(false);
                expected.sort(false);
                EXPECT_EQ(entries, expected) << context;
                // The archive is removed before the tree and the lists are compared with the disk.
                archive.deleteFile();
                EXPECT_EQ(namesIn(folder), inside) << context;
            }

            EXPECT_EQ(treeOutside(fixture.presets, relativeFolder(row)), outside) << context;
            expectListsMatchDisk(library, fixture.presets, context);
        }
    }
}

// A name typed for a new category is cleaned; the bank it goes into is the listed one, whatever its name cleans to.
TEST(PresetRowTargets, NewCategoriesGoIntoTheListedBank)
{
    for (const auto& row : awkwardRows())
    {
        // Only bank rows are used, because a new category goes into a bank.
        if (row.category.isNotEmpty())
            continue;

        LibraryFixture fixture;
        for (const auto& path : row.presets)
            fixture.writePreset(path);
        PresetLibrary library;
        LibraryFixture::scan(library);
        const auto outside = treeOutside(fixture.presets, row.bank);

        // The typed name "  New: One " is trimmed and loses its colon, giving the folder "New One"
        // and the selected category below.
        ASSERT_TRUE(library.addCategory(row.bank, "  New: One ").wasOk()) << describe(row);
        // The category must appear under the bank's literal folder, not under a folder its cleaned
        // name would give.
        EXPECT_TRUE(presetpaths::literalChild(fixture.presets, row.bank).getChildFile("New One").isDirectory())
            << describe(row);
        EXPECT_EQ(library.selectedCategory, "New One");
        EXPECT_EQ(treeOutside(fixture.presets, row.bank), outside) << describe(row);
        expectListsMatchDisk(library, fixture.presets, describe(row));
    }
}

//======================================================================================================================
// Failures.

// Refuses chosen file-system steps, as a file system that cannot carry them out would.
class RefusingLibrary : public PresetLibrary
{
public:
    // The remove step captures its own copy of the shared pointer instead of this, so deletion
    // threads that outlive the library still reach a live predicate. An empty predicate refuses
    // nothing.
    RefusingLibrary()
    {
        removeStep = [refuse = refuseRemove](const presetpaths::FolderItem& item)
        { return !(*refuse && (*refuse)(item.path)) && presetpaths::removeItem(item); };
    }

    // An empty function refuses nothing. Otherwise it returns true for the renames to refuse.
    std::function<bool(const juce::File& from, const juce::File& to)> refuseRename;
    std::function<bool(const juce::File& item)> refuseCreate;
    // Shared with the deletions' threads, which may outlive the library; set before the operation starts.
    std::shared_ptr<std::function<bool(const juce::File&)>> refuseRemove =
        std::make_shared<std::function<bool(const juce::File&)>>();

protected:
    // A refusal short-circuits the call, so the base rename never runs and the disk is untouched.
    bool renameItem(const juce::File& from, const juce::File& to) override
    {
        return !(refuseRename && refuseRename(from, to)) && PresetLibrary::renameItem(from, to);
    }
    bool createFolder(const juce::File& folder) override
    {
        return !(refuseCreate && refuseCreate(folder)) && PresetLibrary::createFolder(folder);
    }
};

TEST(PresetRowTargets, ARefusedStepLeavesTheDiskAndTheListsAsTheyWere)
{
    // Builds a predicate that refuses only items with this exact file name, so earlier steps such
    // as creating a new bank can succeed.
    const auto named = [](const char* name)
    { return [name](const juce::File& item) { return item.getFileName() == name; }; };
    const auto anyRename = [](const juce::File&, const juce::File&) { return true; };
    const auto anyItem = [](const juce::File&) { return true; };

    struct Case
    {
        const char* title;
        std::function<void(RefusingLibrary&)> refuse;
        std::function<juce::Result(RefusingLibrary&, const juce::File& presets)> run;
        const char* message;
    };
    // Each case refuses the one step its operation needs and names the error message the operation
    // must then return.
    const Case cases[] = {
        {"delete a bank, the rename aside refused", [&](auto& l) { l.refuseRename = anyRename; },
         [](auto& l, auto&) { return l.deletePresetLocation(l.resolvePresetLocation("Pads", {}), "Bank"); },
         "Could not delete preset location"},
        {"delete a category, the rename aside refused", [&](auto& l) { l.refuseRename = anyRename; },
         [](auto& l, auto&) { return l.deletePresetLocation(l.resolvePresetLocation("Pads", "Warm"), "Category"); },
         "Could not delete preset location"},
        {"delete a preset, refused", [&](auto& l) { *l.refuseRemove = anyItem; },
         [](auto& l, auto& p) { return l.deletePresetFile(p.getChildFile("Pads/b.vtp")); }, "Could not delete preset"},
        {"rename a preset, refused", [&](auto& l) { l.refuseRename = anyRename; },
         [](auto& l, auto& p)
         { return l.renamePreset(l.presets.getReference(indexOfFile(l, p.getChildFile("Pads/b.vtp"))), "New"); },
         "Could not rename preset"},
        {"move a preset, refused", [&](auto& l) { l.refuseRename = anyRename; },
         [](auto& l, auto& p)
         { return l.movePreset(p.getChildFile("Other/m.vtp"), l.resolvePresetLocation("Keys", {})); },
         "Could not move preset"},
        {"move into a new bank and category, the move refused", [&](auto& l) { l.refuseRename = anyRename; },
         [](auto& l, auto& p)
         { return l.movePreset(p.getChildFile("Other/m.vtp"), l.resolvePresetLocation("Fresh", "Cat")); },
         "Could not move preset"},
        {"move into a new bank and category, creating the category refused",
         [&](auto& l) { l.refuseCreate = named("Cat"); },
         [](auto& l, auto& p)
         { return l.movePreset(p.getChildFile("Other/m.vtp"), l.resolvePresetLocation("Fresh", "Cat")); },
         "Could not create preset location"},
        {"add a bank, creating it refused", [&](auto& l) { l.refuseCreate = named("Fresh"); },
         [](auto& l, auto&) { return l.addBank("Fresh"); }, "Could not create preset location"},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        for (const auto* path : {"Pads/Warm/a.vtp", "Pads/b.vtp", "Pads/c.vtp", "Keys/k.vtp", "Other/m.vtp"})
            fixture.writePreset(path);
        // Favorites are written before the scan, so the snapshot taken below also covers them.
        writeFavoritesFile(PresetLibrary().getFavoritesFile(), {"Pads/b.vtp", "Other/m.vtp"});

        RefusingLibrary library;
        LibraryFixture::scan(library);
        // The current preset must still be set after every refused operation.
        library.setCurrentPresetFile(fixture.presets.getChildFile("Pads/b.vtp"));
        const auto before = presettest::snapshotTree(fixture.home.xdgFolder());
        // Refusals are installed only after the scan and the snapshot, so the setup itself never
        // meets a refusal.
        c.refuse(library);

        const auto result = c.run(library, fixture.presets);

        EXPECT_EQ(result.getErrorMessage(), c.message) << c.title;
        EXPECT_TRUE(presettest::snapshotTree(fixture.home.xdgFolder()) == before) << c.title;
        EXPECT_EQ(library.currentPresetFile.getFullPathName(),
                  fixture.presets.getChildFile("Pads/b.vtp").getFullPathName())
            << c.title;
        expectListsMatchDisk(library, fixture.presets, c.title);
    }
}

// The rename that takes the folder out of its place commits a delete: a removal refused part-way afterwards leaves
// no half bank in its place and reports no failure; the rest stays hidden in the temporary until a scan removes it.
TEST(PresetRowTargets, ADeleteIsAllOrNothing)
{
    for (const auto* kind : {"Bank", "Category"})
    {
        const juce::String context(kind);
        LibraryFixture fixture;
        for (const auto* path : {"Pads/Warm/a.vtp", "Pads/Warm/z.vtp", "Pads/b.vtp", "Pads/c.vtp", "Keys/k.vtp"})
            fixture.writePreset(path);
        // One favorite lies inside Pads and one in Keys. Whether the bank or the category is
        // deleted, only the Keys entry should survive.
        writeFavoritesFile(PresetLibrary().getFavoritesFile(), {"Pads/Warm/z.vtp", "Keys/k.vtp"});

        RefusingLibrary library;
        LibraryFixture::scan(library);
        const bool bank = context == "Bank";
        const auto location = library.resolvePresetLocation("Pads", bank ? juce::String() : "Warm");
        library.selectedBank = "Pads";
        library.setCurrentPresetFile(fixture.presets.getChildFile("Pads/Warm/z.vtp"));
        *library.refuseRemove = [](const juce::File& item) { return item.getFileName() == "z.vtp"; };
        const auto keys = presettest::snapshotTree(fixture.presets.getChildFile("Keys"));
        // The dialogs answer no and record their messages, which must contain no failure report.
        kav41test::PresetDialogs user(library, false);

        const auto result = library.deletePresetLocation(location, kind);

        EXPECT_TRUE(result.wasOk()) << context << ": " << result.getErrorMessage();
        EXPECT_FALSE(location.folder.exists()) << context;
        EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"Keys/k.vtp"})) << context;
        // The current preset lay inside the deleted location, so it is cleared.
        EXPECT_EQ(library.currentPresetFile, juce::File()) << context;

        // The removal ends, and the scan it asks for removes what the removal could not.
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting() && library.isScanReady; }));
        EXPECT_FALSE(location.folder.exists()) << context;
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty())
            << context << ": " << presettest::findTemporaries(fixture.presets).joinIntoString(", ");
        EXPECT_EQ(presettest::snapshotTree(fixture.presets.getChildFile("Keys")), keys) << context;
        for (const auto& entry : library.presets)
            EXPECT_FALSE(entry.file.isAChildOf(location.folder)) << context << ": " << entry.key;
        // b.vtp sits directly in Pads: deleting the bank removes it, deleting the Warm category
        // does not.
        EXPECT_EQ(fixture.presets.getChildFile("Pads/b.vtp").existsAsFile(), !bank) << context;
        EXPECT_FALSE(user.messages.joinIntoString("\n").contains("Could not"))
            << context << ": " << user.messages.joinIntoString("\n");
        expectListsMatchDisk(library, fixture.presets, context);
    }
}

// Sets a file's immutable flag for its lifetime, where the file system and the process's privileges allow it.
class ImmutableFlag
{
public:
    // isSet records whether pinning succeeded, and only then does the destructor unpin.
    explicit ImmutableFlag(const juce::File& fileToPin)
        : file(fileToPin)
    {
        isSet = change(true);
    }
    ~ImmutableFlag()
    {
        if (isSet)
            change(false);
    }

    bool isSet = false;

private:
    // Reads the inode flags, sets or clears only the immutable bit, and writes them back. Failing
    // to open or to get or set the flags returns false, and an opened descriptor is always closed.
    bool change(bool pinned) const
    {
        const auto descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        // If reading failed, the short-circuit keeps the set call from writing flags that were
        // never read.
        bool changed = descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = pinned ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        changed = changed && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        if (descriptor >= 0)
            ::close(descriptor);
        return changed;
    }

    juce::File file;
};

// A file that not even the super-user may remove is found before anything is removed.
TEST(PresetRowTargets, AnImmutableFileStopsTheDeleteBeforeItStarts)
{
    LibraryFixture fixture;
    for (const auto* path : {"Pads/Warm/a.vtp", "Pads/b.vtp", "Pads/c.vtp", "Pads/d.vtp"})
        fixture.writePreset(path);
    const auto before = presettest::snapshotTree(fixture.presets);
    PresetLibrary library;
    LibraryFixture::scan(library);

    // The flag is set after the scan and cleared when this object goes, which comes before the
    // fixture's own destruction because it was declared later.
    const ImmutableFlag pinned(fixture.presets.getChildFile("Pads/c.vtp"));
    // Without the needed privilege, or on a file system without inode flags, the flag cannot be
    // set, so the test is skipped instead of failed.
    if (!pinned.isSet)
        GTEST_SKIP() << "the file system or the process's privileges do not allow an immutable flag here";

    const auto result = library.deletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank");

    EXPECT_EQ(result.getErrorMessage(), "Could not delete preset location");
    // The whole tree is unchanged, not only c.vtp, so no sibling was removed before the refusal
    // was found.
    EXPECT_EQ(presettest::snapshotTree(fixture.presets), before);
    expectListsMatchDisk(library, fixture.presets, "immutable");
}
} // namespace
