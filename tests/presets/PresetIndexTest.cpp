/*
 * Checks how PresetLibrary::refreshLists turns a hand-filled presets array into bank rows,
 * category rows, the filtered and sorted indices, and the selection, without reading the disk.
 * Each test sets public fields such as selectedBank, searchText or the sort column, calls
 * refreshLists, and reads the results back. entry fabricates entries with made-up paths.
 * shownNames and rowNames flatten the results into string arrays, so one comparison checks
 * contents and order together.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using orvane::PresetLibrary;

// The file path is built from bank, category and name, so two presets with the same name in
// different banks still get distinct files, which the current-row test relies on.
PresetEntry entry(const juce::String& name, const juce::String& bank, const juce::String& category, int rating = 0,
                  const juce::String& tags = {}, const juce::String& author = {}, bool favourite = false)
{
    PresetEntry e;
    e.file = juce::File("/presets/" + bank + "/" + category + "/" + name + ".vtp");
    e.name = name;
    e.bank = bank;
    e.category = category;
    e.rating = rating;
    e.tags = tags;
    e.author = author;
    e.favourite = favourite;
    return e;
}

// Follows filteredIndices in order, so the result shows both which presets pass the filter and how
// they are sorted.
juce::StringArray shownNames(const PresetLibrary& library)
{
    juce::StringArray names;
    for (auto index : library.filteredIndices)
        names.add(library.presets[index].name);
    return names;
}

// Renders each row as "name=count", so one array comparison checks row order and counts together.
juce::StringArray rowNames(const juce::Array<PresetListRow>& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add(row.name + "=" + juce::String(row.count));
    return names;
}

TEST(PresetIndex, AnEmptyLibraryShowsOnlyThePseudoBanks)
{
    PresetLibrary library;
    library.refreshLists();

    // Even with no presets, the two pseudo-bank rows exist with zero counts, and -1 means no table
    // row is selected.
    EXPECT_EQ(rowNames(library.bankList), juce::StringArray({"All Presets=0", "Favorites=0"}));
    EXPECT_TRUE(library.categoryList.isEmpty());
    EXPECT_TRUE(library.filteredIndices.isEmpty());
    EXPECT_EQ(library.selectedRow, -1);
    EXPECT_EQ(library.selectedBank, "All Presets");
}

TEST(PresetIndex, BankRowsCountsAndSelection)
{
    PresetLibrary library;
    library.presets.add(entry("Soft", "Pads", "Warm", 0, {}, {}, true));
    library.presets.add(entry("Init", "Factory", "All Presets"));
    library.presets.add(entry("Kept", "Favorites", "All Presets"));
    PresetFolderRecord empty;
    empty.bank = "Empty";
    library.presetFolders.add(empty);
    library.refreshLists();

    // All Presets counts all three entries. Favorites counts 2: Soft through its favourite flag,
    // plus Kept, which sits in a bank folder named Favorites. Empty gets a row with count 0 only
    // from its folder record.
    EXPECT_EQ(rowNames(library.bankList),
              juce::StringArray({"All Presets=3", "Favorites=2", "Empty=0", "Pads=1", "Factory=1"}));
    EXPECT_EQ(library.selectedBank, "Factory"); // nothing selected and no current preset

    // A bank folder named Favorites adds to the count of the row but not to the table shown for it.
    library.selectedBank = "Favorites";
    library.refreshLists();
    EXPECT_EQ(shownNames(library), juce::StringArray({"Soft"}));

    // The loaded preset's bank is selected when the selected bank has gone.
    library.selectedBank = "Gone";
    library.currentPresetFile = juce::File("/elsewhere/Loose.vtp");
    library.refreshLists();
    // The loaded file lies in no listed bank, and the selection lands on "Factory", as it did with
    // no current preset.
    EXPECT_EQ(library.selectedBank, "Factory");
}

TEST(PresetIndex, CategoriesFollowTheBankInNaturalOrder)
{
    PresetLibrary library;
    library.presets.add(entry("a", "Pads", "Warm 10"));
    library.presets.add(entry("b", "Pads", "warm 2"));
    library.presets.add(entry("c", "Pads", "All Presets"));
    library.presets.add(entry("d", "Keys", "Bright"));
    library.selectedBank = "Pads";
    library.selectedCategory = "Bright";
    library.refreshLists();

    // Categories come only from the selected bank, and "All Presets" gets no row. The order is
    // natural and ignores case: "warm 2" precedes "Warm 10".
    EXPECT_EQ(rowNames(library.categoryList), juce::StringArray({"warm 2=1", "Warm 10=1"}));
    EXPECT_EQ(library.selectedCategory, ""); // not in this bank: cleared, the whole bank is shown
    // Preset c, whose category is All Presets, is still shown as part of the whole bank.
    EXPECT_EQ(shownNames(library), juce::StringArray({"a", "b", "c"}));

    library.selectedCategory = "Warm 10";
    library.refreshLists();
    EXPECT_EQ(shownNames(library), juce::StringArray({"a"}));
}

TEST(PresetIndex, SearchIgnoresTheBankAndMatchesEveryTextField)
{
    PresetLibrary library;
    library.presets.add(entry("Soft", "Pads", "Warm", 0, "Airy Strings"));
    library.presets.add(entry("Bright", "Keys", "All Presets", 0, {}, "airy author"));
    library.presets.add(entry("Other", "Keys", "All Presets"));
    library.selectedBank = "Factory";
    // The surrounding spaces and the upper case do not prevent a match. Soft matches through its
    // tags, Bright through its author, and the selected bank, which holds no presets, does not
    // limit the result.
    library.searchText = "  AIRY ";
    library.refreshLists();

    EXPECT_EQ(shownNames(library), juce::StringArray({"Bright", "Soft"}));

    library.searchText = "keys";
    library.refreshLists();
    // "keys" matches the bank field, so both Keys presets pass, in name order.
    EXPECT_EQ(shownNames(library), juce::StringArray({"Bright", "Other"}));
}

TEST(PresetIndex, SortingByEachColumnWithTheNameAsTieBreak)
{
    PresetLibrary library;
    library.presets.add(entry("b", "Pads", "All Presets", 3, "z", "Ann"));
    library.presets.add(entry("a", "Pads", "All Presets", 3, "y", "bob"));
    library.presets.add(entry("c", "Pads", "All Presets", 0, "x 10", "Ann"));
    library.presets.add(entry("d", "Pads", "All Presets", 5, "x 9", "Ann"));
    library.selectedBank = "Pads";

    struct SortCase
    {
        int column;
        bool ascending;
        juce::StringArray order;
    };
    // Rating up: c(0), then a and b (both 3, tie broken by name), then d(5). Rating down reverses
    // the tie-break too: d, b, a, c. Tags sort naturally, so "x 9" precedes "x 10". Author puts
    // the three Ann presets in name order before bob.
    const SortCase cases[] = {
        {presetNameColumn, true, {"a", "b", "c", "d"}},   {presetNameColumn, false, {"d", "c", "b", "a"}},
        {presetRatingColumn, true, {"c", "a", "b", "d"}}, {presetRatingColumn, false, {"d", "b", "a", "c"}},
        {presetTagsColumn, true, {"d", "c", "a", "b"}},   {presetAuthorColumn, true, {"b", "c", "d", "a"}},
    };

    for (const auto& c : cases)
    {
        library.sortColumn = c.column;
        library.sortAscending = c.ascending;
        library.refreshLists();
        EXPECT_EQ(shownNames(library), c.order) << c.column << (c.ascending ? " up" : " down");
    }
}

TEST(PresetIndex, EqualNamesKeepTheirScanOrderAndTheCurrentRowIsFound)
{
    PresetLibrary library;
    library.presets.add(entry("Same", "Pads", "All Presets"));
    library.presets.add(entry("Same", "Keys", "All Presets"));
    library.presets.add(entry("Aaa", "Keys", "All Presets"));
    library.selectedBank = "All Presets";
    library.currentPresetFile = library.presets[1].file;
    library.refreshLists();

    // The indices point into presets. Aaa (2) comes first, and the two "Same" entries keep their
    // scan order 0, 1.
    EXPECT_EQ(library.filteredIndices, juce::Array<int>({2, 0, 1}));
    // The selected row is found by file: presets[1] is at position 2 of the filtered list.
    EXPECT_EQ(library.selectedRow, 2);
}

TEST(PresetIndex, OrderingsOfFilesAndSignatures)
{
    juce::Array<juce::File> files{juce::File("/p/b/Pad 10.vtp"), juce::File("/p/a/pad 9.vtp"),
                                  juce::File("/p/a/Pad 2.vtp")};
    // Only the file names are compared, naturally and without case, so "Pad 10" in folder b still
    // comes last.
    PresetLibrary::sortFilesByName(files);
    EXPECT_EQ(files[0].getFileName(), "Pad 2.vtp");
    EXPECT_EQ(files[1].getFileName(), "pad 9.vtp");
    EXPECT_EQ(files[2].getFileName(), "Pad 10.vtp");

    // The path comparison ignores case, so folder "A" sorts before "b".
    EXPECT_LT(PresetLibrary::compareFilesByPath(juce::File("/p/A/x.vtp"), juce::File("/p/b/x.vtp")), 0);
    // A preset item sorts before a folder item even when its name after the colon is later.
    EXPECT_LT(PresetLibrary::compareSignatureItems({"preset:z", 0, 0}, {"folder:a", 0, 0}), 0);
    // Names within the same kind compare naturally and without case: "Pad 2" before "pad 10".
    EXPECT_LT(PresetLibrary::compareSignatureItems({"preset:Pad 2", 0, 0}, {"preset:pad 10", 0, 0}), 0);
}
} // namespace
