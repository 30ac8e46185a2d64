/*
 * Checks how PresetLibrary's roots map a preset file's location to its bank, category, key and
 * relative path. Also covered: which root wins when one root lies inside another, how folders
 * collapse into bank and category records, and how typed bank and category names resolve to a
 * folder. The tests end with which banks can be edited and how hidden temporary sibling names are
 * made and parsed back. folderRoot and bankRoot build the two kinds of PresetRoot. LibraryFixture
 * supplies real folders, which the temporary-name tests create on disk.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using orvane::PresetLibrary;

// A root whose first-level subfolders are banks. The third field is the label given to files lying
// directly in the root, and the second field, the bank name, stays empty.
PresetRoot folderRoot(const juce::File& folder, const juce::String& label = "Factory", bool editable = true)
{
    return {folder, {}, label, false, editable};
}

// A root that is itself one bank, named by bank. Its subfolders become categories, as the
// nested-root test shows.
PresetRoot bankRoot(const juce::File& folder, const juce::String& bank, bool editable = true)
{
    return {folder, bank, {}, true, editable};
}

struct EntryCase
{
    const char* path; // below the root folder P
    const char* bank;
    const char* category;
};

TEST(PresetLocations, BanksAndCategoriesOfARootOfBankFolders)
{
    presettest::LibraryFixture fixture;
    PresetLibrary library;
    const auto p = fixture.presets;
    // The label is left empty, and the first case still expects "Factory" for a file directly in
    // the root.
    library.roots.add(folderRoot(p, {}));

    // The first folder level gives the bank and the second the category. Deeper folders fold into
    // that second level, so Deeper/Still.vtp stays in Warm.
    const EntryCase cases[] = {
        {"Loose.vtp", "Factory", "All Presets"},          {"Pads/Lead.vtp", "Pads", "All Presets"},
        {"Pads/Warm/Soft.vtp", "Pads", "Warm"},           {"Pads/Warm/Deeper/Still.vtp", "Pads", "Warm"},
        {"Factory/(Init).vtp", "Factory", "All Presets"},
    };

    for (const auto& c : cases)
    {
        PresetEntry entry;
        entry.file = p.getChildFile(c.path);
        library.roots.getBankAndCategory(entry);
        EXPECT_EQ(entry.bank, c.bank) << c.path;
        EXPECT_EQ(entry.category, c.category) << c.path;
        EXPECT_TRUE(entry.editable);
    }

    // Once a default bank label is set, loose files in the root take it instead.
    library.roots.getReference(0).defaultBankLabel = "Loose Ones";
    PresetEntry loose;
    loose.file = p.getChildFile("Loose.vtp");
    library.roots.getBankAndCategory(loose);
    EXPECT_EQ(loose.bank, "Loose Ones");
}

TEST(PresetLocations, KeysFollowTheRootCount)
{
    presettest::LibraryFixture fixture;
    PresetLibrary library;
    const auto p = fixture.presets;
    library.roots.add(folderRoot(p));

    const auto soft = p.getChildFile("Pads/Warm/Soft.vtp");
    const auto loose = p.getChildFile("Loose.vtp");
    // With a single root, the key is the path below that root.
    EXPECT_EQ(library.roots.getPresetKey(soft), "Pads/Warm/Soft.vtp");
    EXPECT_EQ(library.roots.getPresetKey(p.getChildFile("Pads/Lead.vtp")), "Pads/Lead.vtp");
    EXPECT_EQ(library.roots.getPresetKey(loose), loose.getFullPathName()); // directly in the root: full path
    EXPECT_EQ(library.roots.getRelativePresetPath(soft), "Pads/Warm/Soft.vtp");

    const auto outside = fixture.home.homeFolder().getChildFile("Elsewhere/x.vtp");
    library.roots.defaultFolder = p;
    // A file outside every root keys by its full path, and its relative path shrinks to the bare
    // file name.
    EXPECT_EQ(library.roots.getPresetKey(outside), outside.getFullPathName());
    EXPECT_EQ(library.roots.getRelativePresetPath(outside), "x.vtp");

    // With two roots the key begins with the root folder's name, or the single bank's name.
    const auto other = fixture.home.homeFolder().getChildFile("Mine");
    library.roots.add(bankRoot(other, "My Bank"));
    EXPECT_EQ(library.roots.getPresetKey(soft), p.getFileName() + "/Pads/Warm/Soft.vtp");
    EXPECT_EQ(library.roots.getPresetKey(other.getChildFile("Keys/a.vtp")), "My Bank/Keys/a.vtp");
    // With the bank name cleared, the key falls back to the root folder's own name, "Mine".
    library.roots.getReference(1).bankName = {};
    EXPECT_EQ(library.roots.getPresetKey(other.getChildFile("Keys/a.vtp")), "Mine/Keys/a.vtp");
}

TEST(PresetLocations, TheLongestMatchingRootWinsAndThePrefixIgnoresCase)
{
    presettest::LibraryFixture fixture;
    PresetLibrary library;
    const auto p = fixture.presets;
    const auto u = p.getChildFile("User");
    library.roots.add(folderRoot(p));
    library.roots.add(bankRoot(u, "Mine"));

    const auto* outer = &library.roots.getReference(0);
    const auto* inner = &library.roots.getReference(1);
    // User lies inside P, so both roots match, and the longer, inner one is returned; the folder
    // itself counts too.
    EXPECT_EQ(library.roots.findRoot(u.getChildFile("Keys/a.vtp")), inner);
    EXPECT_EQ(library.roots.findRoot(u), inner);
    EXPECT_EQ(library.roots.findRoot(p.getChildFile("Pads/a.vtp")), outer);
    // Upper-casing P's path still finds the outer root, since the prefix compare ignores case.
    EXPECT_EQ(library.roots.findRoot(juce::File(p.getFullPathName().toUpperCase() + "/Pads/a.vtp")), outer);
    EXPECT_EQ(library.roots.findRoot(juce::File(p.getFullPathName().toUpperCase())), nullptr); // exact match has case
    // The home folder lies under neither root.
    EXPECT_EQ(library.roots.findRoot(fixture.home.homeFolder().getChildFile("a.vtp")), nullptr);

    PresetEntry inBank;
    inBank.file = u.getChildFile("Keys/a.vtp");
    library.roots.getBankAndCategory(inBank);
    EXPECT_EQ(inBank.bank, "Mine");
    EXPECT_EQ(inBank.category, "Keys");

    PresetEntry direct;
    direct.file = u.getChildFile("b.vtp");
    library.roots.getBankAndCategory(direct);
    EXPECT_EQ(direct.bank, "Mine");
    EXPECT_EQ(direct.category, "All Presets");
}

TEST(PresetLocations, FoldersCountOncePerBankAndCategory)
{
    presettest::LibraryFixture fixture;
    PresetLibrary library;
    const auto p = fixture.presets;
    library.roots.add(folderRoot(p));

    const juce::Array<juce::File> folders{p.getChildFile("Pads"), p.getChildFile("Pads/Warm"),
                                          p.getChildFile("Pads/Warm/Deeper"), p.getChildFile("Keys")};
    // Four folders give three records: Deeper adds nothing of its own, as it folds into the Warm
    // category already recorded.
    const auto records = library.roots.collectPresetFolders(folders);

    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].bank, "Pads");
    EXPECT_FALSE(records[0].isCategoryFolder);
    EXPECT_EQ(records[1].category, "Warm");
    EXPECT_TRUE(records[1].isCategoryFolder);
    EXPECT_EQ(records[2].bank, "Keys");
}

TEST(PresetLocations, ResolvingCleansNamesAndPicksTheEditableRoot)
{
    presettest::LibraryFixture fixture;
    PresetLibrary library;
    const auto p = fixture.presets;
    library.roots.add(folderRoot(p));

    // Surrounding spaces are trimmed, and "All Categories" means no category, so the folder is the
    // bank folder itself.
    auto location = library.resolvePresetLocation("  Pads  ", "All Categories");
    EXPECT_EQ(location.bank, "Pads");
    EXPECT_EQ(location.category, "");
    EXPECT_EQ(location.folder, p.getChildFile("Pads"));

    // The colon is dropped from the category, and the bank need not exist yet to get a folder.
    location = library.resolvePresetLocation("User", "Warm: Soft");
    EXPECT_EQ(location.category, "Warm Soft");
    EXPECT_EQ(location.folder, p.getChildFile("User/Warm Soft"));

    // The empty name and both pseudo-banks never resolve to a folder.
    for (const auto* pseudo : {"", "All Presets", "Favorites"})
        EXPECT_FALSE(library.resolvePresetLocation(pseudo, {}).isValid()) << pseudo;

    // Names that JUCE's getChildFile would resolve are built literally or refused.
    EXPECT_EQ(library.resolvePresetLocation("~", {}).folder.getFullPathName(), p.getFullPathName() + "/~");
    EXPECT_EQ(library.resolvePresetLocation("~root", "x").folder.getFullPathName(), p.getFullPathName() + "/~root/x");
    // Parent-directory names are refused outright, for the bank and for the category.
    EXPECT_FALSE(library.resolvePresetLocation("..", {}).isValid());
    EXPECT_FALSE(library.resolvePresetLocation("Pads", "..").isValid());

    // The only root left is a bank root marked not editable, so nothing resolves, not even a new
    // bank name.
    library.roots.clear();
    library.roots.add(bankRoot(p, "Solo", false));
    EXPECT_FALSE(library.resolvePresetLocation("Solo", {}).isValid());
    EXPECT_FALSE(library.isBankEditable("Solo"));
    EXPECT_FALSE(library.isBankEditable("New"));
}

TEST(PresetLocations, BankEditability)
{
    presettest::LibraryFixture fixture;
    PresetLibrary library;
    library.roots.add(folderRoot(fixture.presets));

    // Pseudo-banks are never editable. An unknown name is editable here while an editable folder
    // root exists.
    EXPECT_FALSE(library.isBankEditable("All Presets"));
    EXPECT_FALSE(library.isBankEditable("Favorites"));
    EXPECT_TRUE(library.isBankEditable("Anything New"));

    PresetFolderRecord factory;
    factory.bank = "Factory";
    factory.editable = false;
    library.presetFolders.add(factory);
    // A folder record marked not editable makes its bank read-only.
    EXPECT_FALSE(library.isBankEditable("Factory"));
}

// A temporary of a taken name carries a number after its suffix, past the highest one there; whatever its number, the
// name it stands for comes back exactly, also for names that look like a temporary's numbered form.
TEST(PresetLocations, TemporarySiblingsAreHiddenAndUnique)
{
    presettest::LibraryFixture fixture;
    const auto bank = fixture.presets.getChildFile("Pads");

    // The temporary is a hidden sibling in the same parent: the prefix, the original name, then
    // the suffix.
    const auto first = makeTemporarySibling(bank, ".importing");
    EXPECT_EQ(first, fixture.presets.getChildFile(".orvane-Pads.importing"));
    first.createDirectory();
    // With the unnumbered name taken, the next one gets "-2".
    EXPECT_EQ(makeTemporarySibling(bank, ".importing").getFileName(), ".orvane-Pads.importing-2");

    // Past the highest number, not into a gap; other names and suffixes do not count.
    for (const auto* taken : {".orvane-Pads.backup-5", ".orvane-Pads.backup-2", ".orvane-Pads.backup-9.backup",
                              ".orvane-Pads2.backup-7", ".orvane-Pads.incoming-8"})
        fixture.presets.getChildFile(taken).createDirectory();
    // Of the five names only backup-5 and backup-2 qualify, so the next number is 6 even though 3
    // and 4 are free.
    EXPECT_EQ(makeTemporarySibling(bank, ".backup").getFileName(), ".orvane-Pads.backup-6");
    EXPECT_EQ(findHighestTemporaryNumber(fixture.presets, "Pads", ".backup"), 5);

    // These names mimic prefixes, suffixes and numbered forms. Each must still parse back to
    // itself across three rounds.
    for (const auto* name : {"Bank 7", "Keys2", "Pads.backup-2", "Pads.backup", "x-3", "-2", ".backup"})
    {
        SCOPED_TRACE(name);
        const auto sibling = fixture.presets.getChildFile(name);
        for (int round = 0; round < 3; ++round)
        {
            const auto temporary = makeTemporarySibling(sibling, ".backup");
            const auto parsed = parseTemporaryName(temporary.getFileName());
            EXPECT_EQ(parsed.original, juce::String(name)) << temporary.getFileName();
            EXPECT_EQ(parsed.suffix, juce::String(".backup"));
            // The unnumbered first temporary parses as number 1, so the rounds read 1, 2, 3.
            EXPECT_EQ(parsed.number, round + 1);
            // Creating each temporary keeps its name taken, so the next round must move past it.
            ASSERT_TRUE(temporary.createDirectory().wasOk());
        }
    }
    // After three rounds for Bank 7, the next free number is 4.
    EXPECT_EQ(makeTemporarySibling(fixture.presets.getChildFile("Bank 7"), ".backup").getFileName(),
              ".orvane-Bank 7.backup-4");

    // Names that are no temporary's: no suffix, nothing between prefix and suffix, numbers no temporary gets.
    for (const auto* name : {".orvane-notes", ".orvane-.backup", ".orvane-.backup-2", ".orvane-Pads.backup-1",
                             ".orvane-Pads.backup-02", ".orvane-Pads.backup-", ".orvane-Pads.backup-2x",
                             ".orvane-Pads-2", "Pads.backup", ".orvane-Pads.backup-12345678"})
        EXPECT_TRUE(parseTemporaryName(name).suffix.isEmpty()) << name;
}

TEST(PresetLocations, CurrentPresetFile)
{
    PresetLibrary library;
    // The current preset name is the file name without its extension, and an empty file clears it.
    library.setCurrentPresetFile(juce::File("/tmp/Pads/Soft Pad.vtp"));
    EXPECT_EQ(library.currentPresetName, "Soft Pad");
    library.setCurrentPresetFile({});
    EXPECT_EQ(library.currentPresetName, "");
}
} // namespace
