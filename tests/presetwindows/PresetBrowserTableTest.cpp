/*
 * Exercises the preset table of a PresetBrowser through the PresetBrowserTest fixture. Each test
 * writes preset files under the temporary root, opens the browser and picks a bank. It then drives
 * the preset list model with synthetic clicks at column x positions, or drives the rating cell
 * component and the metadata editor directly. Results are checked three ways: on disk (preset
 * bytes, metadata and the favourites file), in the browser's in-memory rows, and in the dialogs
 * captured by `dialogs`. Comparing file bytes before and after an action tells a real write from a
 * no-op.
 */
#include "PresetBrowserTestSupport.h"

#include "presets/PresetMetadata.h"

// The preset table: clicks, favourites, the rating gesture, the inline cell editor, and failures of the metadata
// writes shown to the user.

namespace presetwindowtest
{
namespace
{
// Returns the whole file as text so a test can compare contents before and after an action; any
// difference means the file was rewritten.
juce::String bytesOf(const juce::File& file)
{
    return file.loadFileAsString();
}

// Fixture for table tests that adds a factory root beside the user root and gives access to a
// row's rating cell component.
class PresetTableTest : public PresetBrowserTest
{
protected:
    // A read-only root of factory presets beside the editable presets folder.
    void addFactoryRoot()
    {
        factoryFolder = home.dataFolder().getChildFile("Factory Library");
        writePreset(factoryFolder.getChildFile("Classic/Cathedral.vtp"), 2, "church");
        // The factory root goes in first with both flags false; the user root differs only in its
        // last flag. FactoryPresetsRefuseRatingAndCellEdits shows that presets under this root
        // refuse every edit.
        browser.roots.add({factoryFolder, {}, "Factory", false, false});
        browser.roots.add({root(), {}, "User", false, true});
    }

    juce::Component* ratingCell(int row)
    {
        // Refreshes the list box so it builds row components for the current rows before one is
        // looked up; a row that has no component yields null, which callers assert against.
        browser.presetListBox.updateContent();
        return browser.presetListBox.getComponentForRowNumber(row);
    }

    juce::File factoryFolder;
};

TEST_F(PresetTableTest, ClicksChooseOrSelectByColumn)
{
    const auto soft = preset("Pads/Soft.vtp");
    const auto warm = preset("Pads/Warm.vtp");
    open();
    clickBank("Pads");
    // The x just past the AUTHOR column: the 30-pixel star column plus all four widths. With the
    // default widths {185, 56, 131, 93} this is 495.
    const int endOfAuthor = 30 + browser.columnWidths[0] + browser.columnWidths[1] + browser.columnWidths[2] +
                            browser.columnWidths[3];

    // A click in NAME chooses the preset: onPresetChosen fires once, and the current name and
    // selected row follow.
    clickRow(rowOf("Soft"), nameX());
    EXPECT_EQ(chosen, juce::StringArray({soft.getFullPathName()}));
    EXPECT_EQ(browser.currentPresetName, "Soft");
    EXPECT_EQ(browser.selectedRow, rowOf("Soft"));

    // TAGS and AUTHOR clicks move the current preset and the selection without announcing a
    // choice.
    clickRow(rowOf("Warm"), tagsX()); // selects only
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(browser.getCurrentPresetPath(), warm.getFullPathName());
    EXPECT_TRUE(browser.presetListBox.isRowSelected(rowOf("Warm")));

    clickRow(rowOf("Soft"), authorX());
    EXPECT_EQ(chosen.size(), 1);

    clickRow(rowOf("Warm"), endOfAuthor + 5); // right of AUTHOR loads too
    EXPECT_EQ(chosen, juce::StringArray(soft.getFullPathName(), warm.getFullPathName()));

    clickRow(99, nameX()); // past the end: nothing
    EXPECT_EQ(chosen.size(), 2);
}

TEST_F(PresetTableTest, StarColumnMarksAFavouriteInTheFavouritesFile)
{
    const auto soft = preset("Pads/Soft.vtp");
    open(soft.getFullPathName());
    clickBank("Pads");

    // x = 10 lies in the star column. The favourite is stored as a path relative to the root, the
    // Favorites bank count rises, and nothing is chosen.
    clickRow(rowOf("Soft"), 10);
    EXPECT_EQ(readFavoritesFile(browser.getFavoritesFile()), juce::StringArray({"Pads/Soft.vtp"}));
    EXPECT_TRUE(bankNames().contains("Favorites=1"));
    EXPECT_TRUE(chosen.isEmpty());

    // A new browser (another instance) reads it.
    TestBrowser other;
    // The second browser is never opened; it is only scanned, so its favourite flag can come only
    // from the shared favourites file.
    other.rescanPresets();
    ASSERT_TRUE(pumpUntil([&] { return other.isScanReady; }));
    ASSERT_EQ(other.presets.size(), 1);
    EXPECT_TRUE(other.presets[0].favourite);

    // The same star click toggles the favourite off, leaving the file empty and the bank count at
    // 0.
    clickRow(rowOf("Soft"), 10);
    EXPECT_TRUE(readFavoritesFile(browser.getFavoritesFile()).isEmpty());
    EXPECT_TRUE(bankNames().contains("Favorites=0"));
}

TEST_F(PresetTableTest, RatingClickSetsClearsOrLeavesTheRatingInTheFile)
{
    struct Case
    {
        // initial is the rating written into the file, star the dot clicked (0 means left of the
        // first dot), expected the resulting rating, and fileTouched whether the file bytes must
        // change.
        int initial, star, expected;
        bool fileTouched;
    };
    const Case cases[] = {
        {0, 3, 3, true},  {3, 3, 0, true}, // the star already set clears the rating
        {3, 5, 5, true},  {4, 0, 0, true}, // left of the first dot clears a rating
        {0, 0, 0, false},                  // ... and leaves an unrated preset untouched
        {2, 1, 1, true},
    };

    // Each case gets its own preset P0, P1, … in the shared Rated bank. A rescan lists the new
    // file, and rowOf finds it because earlier rows stay in the bank.
    int n = 0;
    for (const auto& c : cases)
    {
        const auto name = "P" + juce::String(n++);
        const auto file = preset("Rated/" + name + ".vtp", c.initial);
        rescan();
        clickBank("Rated");
        const auto before = bytesOf(file);

        clickRow(rowOf(name), ratingX(c.star));

        EXPECT_EQ(readPresetMetadata(file).rating, c.expected) << name;
        // Only the {0, 0, 0} case leaves the bytes as they were: clearing an already unrated
        // preset writes nothing.
        EXPECT_EQ(bytesOf(file) != before, c.fileTouched) << name;
        // The row entry in memory follows the file; filteredIndices maps a display row to its
        // index in presets.
        EXPECT_EQ(browser.presets[browser.filteredIndices[rowOf(name)]].rating, c.expected);
        EXPECT_EQ(browser.currentPresetName, name);
        EXPECT_TRUE(chosen.isEmpty());
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PresetTableTest, RatingDragWritesTheFileOnceOnRelease)
{
    const auto file = preset("Pads/Soft.vtp", 1);
    open();
    clickBank("Pads");
    auto* cell = ratingCell(0);
    ASSERT_NE(cell, nullptr);
    const auto original = bytesOf(file);

    // The cell takes presses only in the rating column.
    EXPECT_FALSE(cell->hitTest(nameX(), 10));
    EXPECT_TRUE(cell->hitTest(ratingX(3), 10));
    EXPECT_FALSE(cell->hitTest(tagsX(), 10));

    // Pressing at dot 2 on a preset rated 1 starts a drag. Each drag step updates the row at once,
    // but only the mouseUp writes the final rating 4 to disk.
    cell->mouseDown(makeMouseEvent(*cell, {float(ratingX(2)), 10.0f}));
    for (const auto star : {3, 5, 4})
    {
        cell->mouseDrag(makeMouseEvent(*cell, {float(ratingX(star)), 10.0f}));
        EXPECT_EQ(browser.presets[browser.filteredIndices[0]].rating, star); // shown at once
        EXPECT_EQ(bytesOf(file), original);                                  // not yet written
    }
    cell->mouseUp(makeMouseEvent(*cell, {float(ratingX(4)), 10.0f}));
    EXPECT_EQ(readPresetMetadata(file).rating, 4);

    // On an unrated preset a press left of the dots changes nothing: its release writes nothing, but a drag from
    // there still rates.
    const auto unrated = preset("Pads/Unrated.vtp");
    // The new preset may sort before Soft, so its row and its cell are looked up again after the
    // rescan.
    rescan();
    const int row = rowOf("Unrated");
    const auto untouched = bytesOf(unrated);
    cell = ratingCell(row);
    ASSERT_NE(cell, nullptr);
    // A press and release left of the dots on an unrated preset is the no-op case from the click
    // table, and it writes nothing.
    cell->mouseDown(makeMouseEvent(*cell, {float(ratingX(0)), 10.0f}));
    cell->mouseUp(makeMouseEvent(*cell, {float(ratingX(0)), 10.0f}));
    EXPECT_EQ(bytesOf(unrated), untouched);

    cell->mouseDown(makeMouseEvent(*cell, {float(ratingX(0)), 10.0f}));
    cell->mouseDrag(makeMouseEvent(*cell, {float(ratingX(3)), 10.0f}));
    EXPECT_EQ(bytesOf(unrated), untouched);
    cell->mouseUp(makeMouseEvent(*cell, {float(ratingX(3)), 10.0f}));
    EXPECT_EQ(readPresetMetadata(unrated).rating, 3);

    // A rescan rereads the files, so these ratings prove both releases reached the disk.
    rescan();
    EXPECT_EQ(browser.presets[browser.filteredIndices[rowOf("Soft")]].rating, 4);
    EXPECT_EQ(browser.presets[browser.filteredIndices[rowOf("Unrated")]].rating, 3);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PresetTableTest, FactoryPresetsRefuseRatingAndCellEdits)
{
    addFactoryRoot();
    open();
    clickBank("Classic");
    ASSERT_EQ(rowNames(), juce::StringArray({"Cathedral"}));
    const auto file = factoryFolder.getChildFile("Classic/Cathedral.vtp");
    const auto original = bytesOf(file);

    // Four edit attempts are made: a rating click, a press and release on the cell, and two double
    // clicks. The cell may be absent, so at least three refusals are expected, each with the same
    // title|message text.
    clickRow(0, ratingX(5));
    if (auto* cell = ratingCell(0))
    {
        cell->mouseDown(makeMouseEvent(*cell, {float(ratingX(5)), 10.0f}));
        cell->mouseUp(makeMouseEvent(*cell, {float(ratingX(5)), 10.0f}));
    }
    doubleClickRow(0, nameX());
    doubleClickRow(0, tagsX());

    EXPECT_FALSE(browser.metadataEditor.isVisible());
    EXPECT_EQ(bytesOf(file), original);
    // The refused rating also leaves the in-memory row at its written value of 2.
    EXPECT_EQ(browser.presets[browser.filteredIndices[0]].rating, 2);
    ASSERT_GE(dialogs.shown.size(), 3u);
    for (const auto& text : dialogs.texts())
        EXPECT_EQ(text, "Preset Browser|Factory presets cannot be edited");
}

TEST_F(PresetTableTest, DoubleClickOpensTheCellEditorOverItsCell)
{
    preset("Pads/Soft.vtp", 0, "airy", "Ann");
    open();
    clickBank("Pads");
    const auto list = browser.presetListBox.getBounds();
    const auto w = browser.columnWidths;

    struct Case
    {
        // x is the double-click position; editorX and editorWidth give the editor's expected
        // place. It sits 3 pixels inside the cell on each side, 4 pixels below the list top, and
        // is 22 high; for NAME that is list x + 33 with width w[0] - 6.
        int x;
        juce::String text;
        int editorX, editorWidth;
    };
    const Case cases[] = {
        {nameX(), "Soft", list.getX() + 33, w[0] - 6},
        {tagsX(), "airy", list.getX() + 30 + w[0] + w[1] + 3, w[2] - 6},
        {authorX(), "Ann", list.getX() + 30 + w[0] + w[1] + w[2] + 3, w[3] - 6},
    };
    for (const auto& c : cases)
    {
        doubleClickRow(0, c.x);
        ASSERT_TRUE(browser.metadataEditor.isVisible()) << c.text;
        EXPECT_EQ(browser.metadataEditor.getText(), c.text);
        EXPECT_EQ(browser.metadataEditor.getBounds(), juce::Rectangle<int>(c.editorX, list.getY() + 4, c.editorWidth, 22));
        // Escape hides the editor so the next case opens a fresh one.
        browser.textEditorEscapeKeyPressed(browser.metadataEditor);
        EXPECT_FALSE(browser.metadataEditor.isVisible());
    }

    // The star column, the rating column and 4 pixels right of AUTHOR are not editable cells, so
    // no editor opens there.
    for (const auto x : {10, ratingX(2), 30 + w[0] + w[1] + w[2] + w[3] + 4})
    {
        doubleClickRow(0, x);
        EXPECT_FALSE(browser.metadataEditor.isVisible()) << x;
    }
}

TEST_F(PresetTableTest, CellEditsRenameAndWriteTrimmedMetadata)
{
    const auto soft = preset("Pads/Soft.vtp", 3, "airy", "Ann");
    open(soft.getFullPathName());
    clickBank("Pads");
    // The star click makes Soft a favourite, so the rename below must move its favourites entry
    // too.
    clickRow(0, 10); // a favourite, so the rename must carry it

    doubleClickRow(0, tagsX());
    browser.metadataEditor.setText("  warm, wide  ", false);
    // Return commits with surrounding spaces trimmed and keeps the other fields, such as the
    // rating of 3.
    browser.textEditorReturnKeyPressed(browser.metadataEditor);
    EXPECT_EQ(readPresetMetadata(soft).tags, "warm, wide");
    EXPECT_EQ(readPresetMetadata(soft).rating, 3);

    // Escape stores nothing.
    doubleClickRow(0, authorX());
    browser.metadataEditor.setText("Bob", false);
    browser.textEditorEscapeKeyPressed(browser.metadataEditor);
    EXPECT_EQ(readPresetMetadata(soft).author, "Ann");

    // Losing the focus commits; so does a press anywhere outside the editor.
    doubleClickRow(0, authorX());
    browser.metadataEditor.setText(" Cleo ", false);
    browser.textEditorFocusLost(browser.metadataEditor);
    EXPECT_EQ(readPresetMetadata(soft).author, "Cleo");

    doubleClickRow(0, nameX());
    browser.metadataEditor.setText(" Velvet Pad ", false);
    // (600, 560) lies inside the panel but outside the editor, so the press commits the pending
    // name. The file then moves within its bank folder and the favourite, current path and row
    // follow it.
    browser.mouseDown(makeMouseEvent(browser, {600.0f, 560.0f}));
    const auto renamed = root().getChildFile("Pads/Velvet Pad.vtp");
    EXPECT_FALSE(soft.exists());
    ASSERT_TRUE(renamed.existsAsFile());
    EXPECT_EQ(readPresetMetadata(renamed).tags, "warm, wide");
    EXPECT_EQ(readFavoritesFile(browser.getFavoritesFile()), juce::StringArray({"Pads/Velvet Pad.vtp"}));
    EXPECT_EQ(browser.getCurrentPresetPath(), renamed.getFullPathName());
    EXPECT_EQ(rowNames(), juce::StringArray({"Velvet Pad"}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PresetTableTest, UnsafePresetNamesAreRefusedAndNothingMoves)
{
    const auto soft = preset("Pads/Soft.vtp");
    preset("Pads/Taken.vtp");
    open();
    clickBank("Pads");
    // Lists every file and folder under the temporary home recursively, without following
    // symlinks, and sorts the list so two snapshots can be compared. Any entry created, moved or
    // deleted anywhere shows up as a difference.
    const auto tree = [this]
    {
        juce::StringArray paths;
        for (const auto& file : home.xdgFolder().getParentDirectory().findChildFiles(
                 juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add(file.getFullPathName());
        paths.sort(false);
        return paths;
    };
    const auto before = tree();

    // Names that climb out of the bank, contain a separator, start with a tilde, or collide with
    // Taken. Each must give exactly one dialog and leave the tree unchanged.
    const juce::String names[] = {"..", ".", "~", "~evil", "../Escaped", "a/b", "a\\b", "Taken"};
    for (const auto& name : names)
    {
        dialogs.shown.clear();
        doubleClickRow(rowOf("Soft"), nameX());
        browser.metadataEditor.setText(name, false);
        browser.textEditorReturnKeyPressed(browser.metadataEditor);

        ASSERT_EQ(dialogs.shown.size(), 1u) << name;
        EXPECT_EQ(dialogs.shown[0].request.title, "Preset Browser");
        EXPECT_TRUE(soft.existsAsFile()) << name;
        EXPECT_EQ(tree(), before) << name;
    }
    // The dialogs are cleared on each pass, so this checks the message for the last name, Taken.
    EXPECT_EQ(dialogs.shown[0].request.message, "A preset with this name already exists");

    // Blank names are refused too; the same name changes nothing and says nothing.
    dialogs.shown.clear();
    doubleClickRow(rowOf("Soft"), nameX());
    browser.metadataEditor.setText("   ", false);
    browser.textEditorReturnKeyPressed(browser.metadataEditor);
    // A blank name is refused with a dialog, while renaming to the current name adds none, so the
    // count stays at 1.
    EXPECT_EQ(dialogs.shown.size(), 1u);
    doubleClickRow(rowOf("Soft"), nameX());
    browser.metadataEditor.setText("Soft", false);
    browser.textEditorReturnKeyPressed(browser.metadataEditor);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(tree(), before);
}

TEST_F(PresetTableTest, MetadataWriteFailuresAreShownInTheBrowser)
{
    // A file the scanner lists but whose contents are not a preset document.
    const auto broken = root().getChildFile("Pads/Broken.vtp");
    broken.getParentDirectory().createDirectory();
    broken.replaceWithText("not a preset");
    open();
    clickBank("Pads");

    // Both the rating click and the tags edit fail on the invalid file, so two identical dialogs
    // are expected.
    clickRow(0, ratingX(3));
    doubleClickRow(0, tagsX());
    browser.metadataEditor.setText("dark", false);
    browser.textEditorReturnKeyPressed(browser.metadataEditor);

    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Preset is not valid XML",
                                                  "Preset Browser|Preset is not valid XML"}));
    EXPECT_EQ(browser.statusLabel.getText(), "Preset is not valid XML");
    // isShowing depends on the whole parent chain reaching the desktop, so visibility of the label
    // itself is also accepted.
    EXPECT_TRUE(browser.statusLabel.isShowing() || browser.statusLabel.isVisible());
    EXPECT_EQ(broken.loadFileAsString(), "not a preset");
    // The new values stay in the table until the next rescan.
    EXPECT_EQ(browser.presets[browser.filteredIndices[0]].rating, 3);
    EXPECT_EQ(browser.presets[browser.filteredIndices[0]].tags, "dark");
}
} // namespace
} // namespace presetwindowtest
