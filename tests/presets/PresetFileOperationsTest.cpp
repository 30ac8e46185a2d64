/*
 * Checks the library's in-place edits of preset files: renaming, metadata and favourite writes,
 * adding banks and categories, and moving and deleting presets and locations. Each test snapshots
 * the temporary data home and home folder, so a refusal can be shown to write nothing.
 * CountingLibrary counts preset reads, which lets a test show that an edit patched the scan cache
 * and that the next rescan reads no preset. The last test holds a deletion's worker thread in the
 * middle of a removal while the library is destroyed, then checks the job finishes by itself.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using presettest::LibraryFixture;

// Counts the presets the scanner reads, so a test can tell a checking scan from a full one.
class CountingLibrary : public orvane::PresetLibrary
{
public:
    // probe must be declared before reads, because members initialise in declaration order and
    // reads binds to a counter inside probe.
    std::shared_ptr<presettest::ScanProbe> probe = presettest::attachScanProbe(*this);
    std::atomic<int>& reads = probe->reads;
};

// Linear search of the scanned presets by key; returns -1 when absent, so callers check with
// ASSERT_GE before indexing.
int indexOf(const orvane::PresetLibrary& library, const juce::String& key)
{
    for (int i = 0; i < library.presets.size(); ++i)
        if (library.presets[i].key == key)
            return i;
    return -1;
}

// Everything the user's data could be touched in: the temporary data home and home folder.
std::map<juce::String, juce::MemoryBlock> everything(const LibraryFixture& fixture)
{
    // The parent of the data home holds the home folder as well, so the snapshot covers every
    // place a bad path could reach.
    return presettest::snapshotTree(fixture.home.xdgFolder().getParentDirectory());
}

// Each name here must be refused as a bank and as a category name. Every row either escapes or
// names the home folder, or cleans down to an empty name.
const char* const kHostileNames[] = {".", "..", "~", "~root", "~/x", "a/b", "a\\b", "../Escape", "", "   "};

struct RenameCase
{
    const char* typed;
    const char* expectedFile; // empty when the rename must fail
    const char* expectedMessage;
};

TEST(PresetFileOperations, RenameCleansTheNameAndRefusesWhatItMustNot)
{
    // The rows show the order of rules. Names are trimmed and ":" is dropped. Anything after the
    // last dot is replaced by ".vtp", so "Pad 1.5" becomes "Pad 1.vtp". A change of case only
    // ("pad") and the unchanged name are both accepted. Names that clean to nothing, that clash,
    // or that are dot names, start with "~" or hold a slash are refused.
    const RenameCase cases[] = {
        {"  Pad: 12  ", "Pad 12.vtp", ""},
        {"Pad 1.5", "Pad 1.vtp", ""},
        {"pad", "pad.vtp", ""},
        {"Pad", "Pad.vtp", ""},
        {"***", "", "Preset name cannot be empty"},
        {"Taken", "", "A preset with this name already exists"},
        {".", "", "Preset name cannot be \".\" or \"..\""},
        {"..", "", "Preset name cannot be \".\" or \"..\""},
        {"~", "", "Preset name cannot begin with \"~\""},
        {"~root", "", "Preset name cannot begin with \"~\""},
        {"Pad: 1/2", "", "Preset name cannot contain \"/\" or \"\\\""},
        {"..\\..\\x", "", "Preset name cannot contain \"/\" or \"\\\""},
        {"", "", "Preset name cannot be empty"},
        {"   ", "", "Preset name cannot be empty"},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("User/Pad.vtp");
        fixture.writePreset("User/Taken.vtp");
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        // The snapshot is taken before renaming, so a refused rename can be shown to write nothing
        // anywhere.
        const auto before = everything(fixture);

        // A reference into the library's array: a successful rename updates this entry's file and
        // key in place.
        auto& entry = library.presets.getReference(indexOf(library, "User/Pad.vtp"));
        const auto result = library.renamePreset(entry, c.typed);

        // An empty expected file marks a rename that must fail.
        if (juce::String(c.expectedFile).isEmpty())
        {
            EXPECT_EQ(result.getErrorMessage(), c.expectedMessage) << c.typed;
            EXPECT_EQ(everything(fixture), before) << c.typed;
        }
        else
        {
            EXPECT_TRUE(result.wasOk()) << c.typed << ": " << result.getErrorMessage();
            EXPECT_TRUE(fixture.presets.getChildFile("User").getChildFile(c.expectedFile).existsAsFile()) << c.typed;
            EXPECT_EQ(entry.file.getFileName(), c.expectedFile);
            EXPECT_EQ(entry.key, juce::String("User/") + c.expectedFile);
        }
    }
}

TEST(PresetFileOperations, RenameCarriesTheFavouriteTheCurrentPresetAndTheScanCache)
{
    LibraryFixture fixture;
    fixture.writePreset("User/Warm/Pad.vtp");
    fixture.writePreset("User/Other.vtp");
    // Favourites are written before the tested library is built, so its scan loads them.
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), {"User/Warm/Pad.vtp"});

    CountingLibrary library;
    LibraryFixture::scan(library);
    const int index = indexOf(library, "User/Warm/Pad.vtp");
    ASSERT_GE(index, 0);
    library.setCurrentPresetFile(library.presets[index].file);
    int reloads = 0;
    // The callback counts reloads; renaming the current preset must trigger exactly one.
    library.onPresetChosen = [&] { ++reloads; };

    ASSERT_TRUE(library.renamePreset(library.presets.getReference(index), "Soft Pad").wasOk());

    const auto renamed = fixture.presets.getChildFile("User/Warm/Soft Pad.vtp");
    EXPECT_TRUE(renamed.existsAsFile());
    EXPECT_FALSE(fixture.presets.getChildFile("User/Warm/Pad.vtp").exists());
    EXPECT_EQ(library.currentPresetFile, renamed);
    EXPECT_EQ(library.currentPresetName, "Soft Pad");
    EXPECT_EQ(reloads, 1);
    // The favourite's key follows the new file name.
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"User/Warm/Soft Pad.vtp"}));

    // Renaming a preset that is not the current one does not reload.
    ASSERT_TRUE(library.renamePreset(library.presets.getReference(indexOf(library, "User/Other.vtp")), "Else").wasOk());
    EXPECT_EQ(reloads, 1);

    // The scan cache was patched: the next rescan finds the library unchanged and reads no preset.
    const int readsBefore = library.reads.load();
    LibraryFixture::scan(library);
    EXPECT_EQ(library.reads.load(), readsBefore);
    EXPECT_GE(indexOf(library, "User/Warm/Soft Pad.vtp"), 0);
}

TEST(PresetFileOperations, MetadataAndFavouriteEditsKeepTheLibraryInStep)
{
    LibraryFixture fixture;
    fixture.writePreset("User/Pad.vtp");
    CountingLibrary library;
    LibraryFixture::scan(library);

    // Rating, tags and author are edited in memory and only reach the file through
    // writeEntryMetadata.
    auto& entry = library.presets.getReference(0);
    entry.rating = 3;
    entry.tags = "airy";
    entry.author = "Ann";
    ASSERT_TRUE(library.writeEntryMetadata(0).wasOk());
    library.setPresetFavorite(0, true);

    EXPECT_EQ(readPresetMetadata(entry.file).tags, "airy");
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"User/Pad.vtp"}));

    // The rescan reads nothing yet still reports the favourite and rating, so both edits reached
    // the scan cache.
    const int readsBefore = library.reads.load();
    LibraryFixture::scan(library);
    EXPECT_EQ(library.reads.load(), readsBefore);
    EXPECT_TRUE(library.presets[0].favourite);
    EXPECT_EQ(library.presets[0].rating, 3);

    library.setPresetFavorite(0, false);
    EXPECT_TRUE(readFavoritesFile(library.getFavoritesFile()).isEmpty());

    // The rescan lets the entry pick up its root's new read-only state before the writes are
    // tried.
    library.roots.getReference(0).editable = false;
    LibraryFixture::scan(library);
    EXPECT_EQ(library.writeEntryMetadata(0).getErrorMessage(), "Factory presets cannot be edited");
    EXPECT_EQ(library.renamePreset(library.presets.getReference(0), "X").getErrorMessage(),
              "Factory presets cannot be renamed");
}

// Edits patch the scan cache in place; with several banks, categories and loose presets the next scan of the unchanged
// disk must still find it equal and read no preset.
TEST(PresetFileOperations, PatchedScanCacheMatchesTheNextScanOfSeveralBanks)
{
    LibraryFixture fixture;
    // Loose presets, banks with and without categories, and several banks make the patched cache's
    // ordering and grouping matter.
    for (const auto* path : {"Zed.vtp", "Keys/Soft/k.vtp", "Keys/l.vtp", "Pads/Warm/p.vtp", "Pads/q.vtp"})
        fixture.writePreset(path);
    CountingLibrary library;
    LibraryFixture::scan(library);

    const int index = indexOf(library, "Pads/Warm/p.vtp");
    ASSERT_GE(index, 0);
    library.presets.getReference(index).rating = 4;
    ASSERT_TRUE(library.writeEntryMetadata(index).wasOk());
    // A rename and a metadata write in different banks both have to patch the cache.
    ASSERT_TRUE(library.renamePreset(library.presets.getReference(indexOf(library, "Keys/l.vtp")), "m").wasOk());

    const int readsBefore = library.reads.load();
    LibraryFixture::scan(library);
    EXPECT_EQ(library.reads.load(), readsBefore);
    EXPECT_EQ(library.presets[indexOf(library, "Pads/Warm/p.vtp")].rating, 4);
    EXPECT_GE(indexOf(library, "Keys/m.vtp"), 0);
}

TEST(PresetFileOperations, AddingBanksAndCategories)
{
    LibraryFixture fixture;
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);

    // The name is trimmed to "Pads", created in the root and selected.
    ASSERT_TRUE(library.addBank("  Pads ").wasOk());
    EXPECT_TRUE(fixture.presets.getChildFile("Pads").isDirectory());
    EXPECT_EQ(library.selectedBank, "Pads");
    EXPECT_EQ(library.addBank("Pads").getErrorMessage(), "Preset location already exists");
    // "Favorites" is refused as a bank name, so a real bank never takes it.
    EXPECT_EQ(library.addBank("Favorites").getErrorMessage(), "Preset location is not valid");

    ASSERT_TRUE(library.addCategory("Pads", "Warm").wasOk());
    EXPECT_TRUE(fixture.presets.getChildFile("Pads/Warm").isDirectory());
    EXPECT_EQ(library.selectedCategory, "Warm");
    // A category needs an editable bank, and "Favorites" or no bank at all does not count as one.
    EXPECT_EQ(library.addCategory("Favorites", "Warm").getErrorMessage(), "Select an editable bank first");
    EXPECT_EQ(library.addCategory("", "Warm").getErrorMessage(), "Select an editable bank first");
}

TEST(PresetFileOperations, HostileBankAndCategoryNamesAreRefusedAndWriteNothing)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/a.vtp");
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto before = everything(fixture);

    for (const auto* name : kHostileNames)
    {
        // Each failure must come from the name checks, as the message prefixes show, not from some
        // later step.
        const auto bank = library.addBank(name);
        EXPECT_TRUE(bank.failed()) << "bank " << name;
        EXPECT_TRUE(bank.getErrorMessage().startsWith("Bank name cannot")) << bank.getErrorMessage();

        const auto category = library.addCategory("Pads", name);
        EXPECT_TRUE(category.failed()) << "category " << name;
        EXPECT_TRUE(category.getErrorMessage().startsWith("Category name cannot")) << category.getErrorMessage();

        // A location built from such a name never points outside the library.
        const auto location = library.resolvePresetLocation(name, {});
        // An invalid location is acceptable; a valid one must lie strictly inside the root.
        EXPECT_TRUE(!location.isValid() || location.folder.isAChildOf(fixture.presets)) << name;
    }

    // Creating them through a resolved location is refused as well.
    for (const auto* name : {".", "..", "~", "~root"})
        EXPECT_TRUE(library.createPresetLocation(library.resolvePresetLocation(name, {}), true).failed()) << name;

    // Nothing anywhere in the temporary home may have changed.
    EXPECT_EQ(everything(fixture), before);
}

TEST(PresetFileOperations, DeletingALocationAsksAndCleansUp)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/Warm/Soft.vtp");
    fixture.writePreset("Pads/Lead.vtp");
    fixture.writePreset("Keys/k.vtp");
    fixture.presets.getChildFile("Keys/Empty").createDirectory();
    fixture.presets.getChildFile("Hidden").createDirectory();
    fixture.presets.getChildFile("Hidden/.secret").replaceWithText("x");
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), {"Pads/Warm/Soft.vtp", "Keys/k.vtp"});

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    library.setCurrentPresetFile(fixture.presets.getChildFile("Pads/Lead.vtp"));
    library.selectedBank = "Pads";

    // Declining the first question deletes nothing.
    kav41test::PresetDialogs declined(library, false);
    // A bank that is not empty gets two questions: first about its contents, then the deletion
    // itself.
    library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", false);
    EXPECT_EQ(declined.titles, juce::StringArray({"Bank Not Empty"}));
    EXPECT_EQ(declined.questions[0], "This bank contains presets or folders. Delete it and all contents?");
    EXPECT_TRUE(fixture.presets.getChildFile("Pads/Warm/Soft.vtp").existsAsFile());

    kav41test::PresetDialogs accepted(library, true);
    library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", false);
    // Deletion runs on another thread; pumping messages until isDeleting is false waits for it to
    // finish.
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting(); }));
    EXPECT_EQ(accepted.titles, juce::StringArray({"Bank Not Empty", "Delete Bank"}));
    EXPECT_EQ(accepted.questions[1], "Delete bank \"Pads\"?");
    EXPECT_FALSE(fixture.presets.getChildFile("Pads").exists());
    // Deleting the bank drops its favourites, clears the current preset inside it and moves the
    // selection off it.
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"Keys/k.vtp"}));
    EXPECT_EQ(library.currentPresetFile, juce::File());
    EXPECT_NE(library.selectedBank, "Pads");

    // An empty category asks once; a folder holding only a hidden file is not empty.
    kav41test::PresetDialogs once(library, true);
    // An empty category skips the contents question and asks only the deletion question.
    library.confirmDeletePresetLocation(library.resolvePresetLocation("Keys", "Empty"), "Category", "Empty", false);
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting(); }));
    EXPECT_EQ(once.titles, juce::StringArray({"Delete Category"}));
    EXPECT_EQ(once.questions[0], "Delete empty category \"Empty\"?");
    EXPECT_FALSE(fixture.presets.getChildFile("Keys/Empty").exists());

    kav41test::PresetDialogs hidden(library, false);
    // A folder holding only a hidden file still counts as not empty.
    library.confirmDeletePresetLocation(library.resolvePresetLocation("Hidden", {}), "Bank", "Hidden", false);
    EXPECT_EQ(hidden.titles, juce::StringArray({"Bank Not Empty"}));

    kav41test::PresetDialogs user(library, false);
    // A default location and one naming a missing bank are reported as messages, not questions.
    library.confirmDeletePresetLocation({}, "Bank", "", false);
    library.confirmDeletePresetLocation(library.resolvePresetLocation("Nowhere", {}), "Bank", "Nowhere", false);
    EXPECT_EQ(user.messages, juce::StringArray({"Preset location is not valid", "Preset location does not exist"}));
}

// JUCE's File would read "~" as the home folder: the library builds the bank folder literally.
TEST(PresetFileOperations, RemovingABankNamedTildeDeletesItInsideTheRootOnly)
{
    LibraryFixture fixture;
    // The bank folder is built by string concatenation so that "~" stays a literal folder inside
    // the root.
    const auto tildeBank = juce::File(fixture.presets.getFullPathName() + "/~");
    tildeBank.createDirectory();
    juce::File(tildeBank.getFullPathName() + "/t.vtp").replaceWithText("<S/>");
    const auto keep = fixture.home.homeFolder().getChildFile("keep.txt");
    keep.replaceWithText("mine");

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    ASSERT_EQ(library.presets.size(), 1);
    EXPECT_EQ(library.presets[0].bank, "~");

    kav41test::PresetDialogs yes(library, true);
    // Deleting the "~" bank must remove only that folder, leaving the home folder and the root
    // intact.
    library.confirmDeletePresetLocation(library.resolvePresetLocation("~", {}), "Bank", "~", false);
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting(); }));

    EXPECT_FALSE(tildeBank.exists());
    EXPECT_TRUE(keep.existsAsFile());
    EXPECT_TRUE(fixture.home.homeFolder().isDirectory());
    EXPECT_TRUE(fixture.presets.isDirectory());
}

TEST(PresetFileOperations, DeletingAndMovingPresets)
{
    LibraryFixture fixture;
    const auto soft = fixture.writePreset("Pads/Warm/Soft.vtp");
    const auto lead = fixture.writePreset("Pads/Lead.vtp");
    fixture.writePreset("Keys/Lead.vtp");
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), {"Pads/Warm/Soft.vtp", "Pads/Lead.vtp"});

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    library.setCurrentPresetFile(soft);

    // Into the folder it lies in: nothing happens; onto an existing name: refused.
    EXPECT_TRUE(library.movePreset(soft, library.resolvePresetLocation("Pads", "Warm")).wasOk());
    EXPECT_TRUE(soft.existsAsFile());
    // Keys already has a Lead.vtp, so moving Pads/Lead.vtp there is refused.
    EXPECT_EQ(library.movePreset(lead, library.resolvePresetLocation("Keys", {})).getErrorMessage(),
              "A preset with this name already exists");

    // The "Soft Ones" category does not exist yet; the move creates it.
    ASSERT_TRUE(library.movePreset(soft, library.resolvePresetLocation("Keys", "Soft Ones")).wasOk());
    const auto moved = fixture.presets.getChildFile("Keys/Soft Ones/Soft.vtp");
    EXPECT_TRUE(moved.existsAsFile());
    EXPECT_EQ(library.currentPresetFile, moved);
    // The moved favourite is re-keyed and ends up after the untouched one.
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()),
              juce::StringArray({"Pads/Lead.vtp", "Keys/Soft Ones/Soft.vtp"}));

    ASSERT_TRUE(library.deletePresetFile(moved).wasOk());
    EXPECT_FALSE(moved.exists());
    EXPECT_EQ(library.currentPresetFile, juce::File());
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"Pads/Lead.vtp"}));
    // A second delete finds no file and is refused.
    EXPECT_EQ(library.deletePresetFile(moved).getErrorMessage(), "Preset file does not exist");

    // Files outside the library are never deleted or moved from there.
    const auto outside = fixture.home.homeFolder().getChildFile("x.vtp");
    outside.replaceWithText("<S/>");
    EXPECT_TRUE(library.deletePresetFile(outside).failed());
    EXPECT_TRUE(library.movePreset(outside, library.resolvePresetLocation("Keys", {})).failed());
    EXPECT_TRUE(outside.existsAsFile());

    // With the root read-only, both edits are refused and the file stays.
    library.roots.getReference(0).editable = false;
    EXPECT_EQ(library.deletePresetFile(lead).getErrorMessage(), "Factory presets cannot be deleted");
    EXPECT_EQ(library.movePreset(lead, library.resolvePresetLocation("Keys", {})).getErrorMessage(),
              "Factory presets cannot be moved");
    EXPECT_TRUE(lead.existsAsFile());
}

TEST(PresetFileOperations, TheRootItselfIsNeverDeleted)
{
    LibraryFixture fixture;
    fixture.writePreset("Pads/a.vtp");
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto before = everything(fixture);

    // Locations are built by hand, one pointing at the root itself and one at the home folder;
    // both must be refused.
    const orvane::PresetLibrary::PresetLocation rootLocation{"Pads", {}, fixture.presets};
    EXPECT_EQ(library.deletePresetLocation(rootLocation, "Bank").getErrorMessage(), "Preset location cannot be edited");
    const orvane::PresetLibrary::PresetLocation outside{"Pads", {}, fixture.home.homeFolder()};
    EXPECT_EQ(library.deletePresetLocation(outside, "Bank").getErrorMessage(), "Preset location cannot be edited");
    EXPECT_EQ(everything(fixture), before);
}
} // namespace

namespace
{
// Holds the first removal a deletion's thread makes until released; shared with the thread, which may outlive the
// test's library.
struct HeldRemoval
{
    // Both events are manual-reset, so a signal stays set and later waits return at once; holding
    // makes only the first removal wait.
    juce::WaitableEvent reached{true}, released{true};
    std::atomic<bool> holding{true};
};

// Closing the library while its deletion's thread is held in the middle of the removal never waits for it: the job
// ends on its own, moves back what was saved after the question, removes the rest and calls nothing of the library.
TEST(PresetFileOperations, ALibraryClosedDuringADeleteLeavesItToEndOnItsOwn)
{
    // One timeout bounds both the held removal and the final join, so the test cannot hang
    // forever.
    constexpr int kEndTimeoutMs = 20000;
    LibraryFixture fixture;
    for (int i = 0; i < 20; ++i)
        fixture.writePreset("Pads/Warm/Old " + juce::String(i) + ".vtp");
    fixture.writePreset("Keys/k.vtp");
    // Shared pointers keep the hold state and the message counter alive in lambdas that may run
    // after the library is gone.
    const auto held = std::make_shared<HeldRemoval>();
    const auto messages = std::make_shared<std::atomic<int>>(0);
    juce::String savedText;

    {
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        // The first removal signals that it was reached and waits to be released; every removal
        // then goes through presetpaths::removeItem.
        library.removeStep = [held](const presetpaths::FolderItem& item)
        {
            if (held->holding.exchange(false))
            {
                held->reached.signal();
                held->released.wait(kEndTimeoutMs);
            }
            return presetpaths::removeItem(item);
        };
        library.messageHandler = [messages](const juce::String&) { ++*messages; };
        // The handler answers yes and then writes Pads/Mine.vtp, so a file appears in the bank
        // after the answer; the job must keep it.
        library.confirmHandler = [&](const juce::String&, const juce::String&, std::function<void(bool)> onAnswer)
        {
            onAnswer(true);
            savedText = fixture.writePreset("Pads/Mine.vtp", 3, "saved after the answer").loadFileAsString();
        };

        library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", true);
        // wait(0) only polls, so pumping continues until the worker reaches the held removal.
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return held->reached.wait(0); }));
        // The job is still running when this scope ends and destroys the library.
        EXPECT_TRUE(library.isDeleting());
    }

    // Releasing the hold lets the job finish, and joinAll waits for every module thread.
    held->released.signal();
    ASSERT_TRUE(orvane::moduleThreads::joinAll(kEndTimeoutMs));
    // Dispatching queued messages runs any callbacks the job posted; none may reach the destroyed
    // library's message handler.
    presettest::dispatchPendingMessages();

    // The preset saved after the answer survives with the text captured when it was written.
    EXPECT_EQ(fixture.presets.getChildFile("Pads/Mine.vtp").loadFileAsString(), savedText);
    EXPECT_FALSE(fixture.presets.getChildFile("Pads/Warm").exists());
    EXPECT_TRUE(fixture.presets.getChildFile("Keys/k.vtp").existsAsFile());
    EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
    EXPECT_EQ(messages->load(), 0);
}
} // namespace
