/*
 * Drives the preset browser through its fixture. Presets are written under a user root, the
 * browser is opened and scanned, and the tests call button handlers and the Return/Escape handlers
 * directly. Test helpers record dialogs and menus, so each test reads back titles and messages and
 * answers them by index. After each answer it waits for the rescan, then checks the disk, the
 * favourites file and the bank, category and row lists. treeBelow snapshots every path under a
 * folder, so a test can show that refused input changed nothing on disk.
 */
#include "PresetBrowserTestSupport.h"

#include "presets/PresetMetadata.h"

// Banks and categories through the inline name field and the remove buttons, deleting a preset, and the "Move To..."
// menu: what ends up on disk, in the favourites file and in the lists.

namespace presetwindowtest
{
namespace
{
class PresetFoldersTest : public PresetBrowserTest
{
protected:
    // Types a name into the inline field opened by an add button and presses Return.
    void addThroughField(juce::Button& addButton, const juce::String& name)
    {
        // The field must be visible before typing. Return starts a rescan that has to finish
        // before the caller reads the lists. In gtest, a failed ASSERT here returns only from this
        // helper, not from the test.
        addButton.onClick();
        ASSERT_TRUE(browser.locationEditor.isVisible());
        browser.locationEditor.setText(name, false);
        browser.textEditorReturnKeyPressed(browser.locationEditor);
        ASSERT_TRUE(waitForScan());
    }

    juce::StringArray treeBelow(const juce::File& folder) const
    {
        juce::StringArray paths;
        // Walks the whole tree without following symlinks and keeps relative paths. A
        // case-sensitive sort makes two snapshots comparable whatever the listing order was.
        for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*",
                                                      juce::File::FollowSymlinks::no))
            paths.add(file.getRelativePathFrom(folder));
        paths.sort(false);
        return paths;
    }
};

TEST_F(PresetFoldersTest, AddBankThroughTheInlineFieldOverTheCaption)
{
    preset("Pads/Soft.vtp");
    open();

    browser.addBankButton.onClick();
    ASSERT_TRUE(browser.locationEditor.isVisible());
    EXPECT_EQ(browser.locationEditor.placeholder, "New Bank");
    // The field is placed at a fixed rectangle over the caption: 139,166, 85 by 22.
    EXPECT_EQ(browser.locationEditor.getBounds(), juce::Rectangle<int>(139, 166, 85, 22));

    // Surrounding spaces are trimmed: "  Leads " creates the folder Leads and selects it.
    browser.locationEditor.setText("  Leads ", false);
    browser.textEditorReturnKeyPressed(browser.locationEditor);
    ASSERT_TRUE(waitForScan());

    EXPECT_FALSE(browser.locationEditor.isVisible());
    EXPECT_TRUE(root().getChildFile("Leads").isDirectory());
    EXPECT_EQ(browser.selectedBank, "Leads");
    EXPECT_TRUE(bankNames().contains("Leads=0"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PresetFoldersTest, BadBankNamesCreateNothingOutsideOrInsideTheRoot)
{
    preset("Pads/Soft.vtp");
    open();
    // The snapshot starts at the parent of the XDG folder, so anything created beside the root
    // shows up as well as anything created inside it.
    const auto dataFolder = home.xdgFolder().getParentDirectory();
    const auto before = treeBelow(dataFolder);

    struct Case
    {
        juce::String typed;
        bool reported;
    };
    // Each of these is refused. An existing bank, dot names, tilde names, either slash and a
    // parent escape each raise one dialog; whitespace alone is dropped silently. None of them may
    // change the tree.
    const Case cases[] = {{"Pads", true}, {"..", true},  {".", true},   {"~", true}, {"~home", true},
                          {"a/b", true},  {"a\\b", true}, {"../Up", true}, {"   ", false}};

    for (const auto& c : cases)
    {
        dialogs.shown.clear();
        browser.addBankButton.onClick();
        browser.locationEditor.setText(c.typed, false);
        browser.textEditorReturnKeyPressed(browser.locationEditor);
        waitForScan();

        EXPECT_EQ(dialogs.shown.size(), c.reported ? 1u : 0u) << c.typed;
        EXPECT_EQ(treeBelow(dataFolder), before) << c.typed;
    }
    browser.addBankButton.onClick();
    browser.locationEditor.setText("Pads", false);
    browser.textEditorReturnKeyPressed(browser.locationEditor);
    // texts() joins each dialog's title and message with a bar, here "Preset Browser" and "Preset
    // location already exists".
    EXPECT_EQ(dialogs.texts().joinIntoString(";"), "Preset Browser|Preset location already exists");

    // Escape, or another button, closes the field and creates nothing.
    dialogs.shown.clear();
    browser.addBankButton.onClick();
    browser.locationEditor.setText("Escaped", false);
    // Both Escape and pressing a different button close the field, so neither "Escaped" nor
    // "Abandoned" is created.
    browser.textEditorEscapeKeyPressed(browser.locationEditor);
    browser.addBankButton.onClick();
    browser.locationEditor.setText("Abandoned", false);
    browser.removeCategoryButton.onClick();
    EXPECT_FALSE(browser.locationEditor.isVisible());
    EXPECT_EQ(treeBelow(dataFolder), before);
}

TEST_F(PresetFoldersTest, AddCategoryNeedsAnEditableBank)
{
    preset("Pads/Soft.vtp");
    open();

    // The two built-in banks cannot hold categories. The add button shows a notice and does not
    // open the field.
    for (const auto* bank : {"Favorites", "All Presets"})
    {
        clickBank(bank);
        dialogs.shown.clear();
        browser.addCategoryButton.onClick();
        EXPECT_FALSE(browser.locationEditor.isVisible());
        EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select an editable bank first"})) << bank;
    }

    clickBank("Pads");
    // Pads is a folder bank, so the field opens and Bright is created inside it.
    addThroughField(browser.addCategoryButton, "Bright");
    EXPECT_EQ(browser.locationEditor.placeholder, "New Category");
    EXPECT_TRUE(root().getChildFile("Pads/Bright").isDirectory());
    EXPECT_EQ(browser.selectedCategory, "Bright");
    EXPECT_TRUE(categoryNames().contains("Bright=0"));
}

TEST_F(PresetFoldersTest, RemovingABankAsksTwiceThenForgetsItsFavouritesAndTheCurrentPreset)
{
    const auto soft = preset("Pads/Warm/Soft.vtp");
    const auto deep = preset("Bass/Deep.vtp");
    open(soft.getFullPathName());
    clickBank("All Presets");
    // The clicks at x 10 make both presets favourites; the extra click on Soft lands in the tags
    // column.
    clickRow(rowOf("Soft"), 10);
    clickRow(rowOf("Deep"), 10);
    clickRow(rowOf("Soft"), tagsX());
    clickBank("Pads");

    // A non-empty bank asks twice. Answering 0 at the first question cancels with one dialog
    // shown. Answering 1 leads to a second confirmation that names the bank.
    browser.removeBankButton.onClick();
    ASSERT_EQ(dialogs.texts(),
              juce::StringArray({"Bank Not Empty|This bank contains presets or folders. Delete it and all contents?"}));
    dialogs.answer(0, 0); // Cancel
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(soft.existsAsFile());

    browser.removeBankButton.onClick();
    dialogs.answerLast(1);
    ASSERT_EQ(dialogs.texts()[2], "Delete Bank|Delete bank \"Pads\"?");
    dialogs.answerLast(1);
    ASSERT_TRUE(waitForScan());

    EXPECT_FALSE(root().getChildFile("Pads").exists());
    EXPECT_TRUE(deep.existsAsFile());
    // Favourites keep only entries outside the deleted bank, still relative to the root. The
    // current preset lived in Pads, so it is cleared.
    EXPECT_EQ(readFavoritesFile(browser.getFavoritesFile()), juce::StringArray({"Bass/Deep.vtp"}));
    EXPECT_EQ(browser.currentPresetName, "");
    EXPECT_EQ(browser.getCurrentPresetPath(), "");
    EXPECT_FALSE(bankNames().joinIntoString(",").contains("Pads"));

    // An empty bank is asked about once.
    root().getChildFile("Empty").createDirectory();
    rescan();
    clickBank("Empty");
    dialogs.shown.clear();
    browser.removeBankButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Delete Bank|Delete empty bank \"Empty\"?"}));
    dialogs.answerLast(1);
    ASSERT_TRUE(waitForScan());
    EXPECT_FALSE(root().getChildFile("Empty").exists());
}

TEST_F(PresetFoldersTest, RemovingACategoryUnderAllPresetsNeedsOneMatch)
{
    preset("Pads/Warm/Soft.vtp");
    preset("Bass/Warm/Round.vtp");
    preset("Bass/Dark/Sub.vtp");
    open();
    clickBank("All Presets");

    // Warm exists under both Pads and Bass, so from All Presets it does not resolve to a single
    // folder and removal is refused. Dark exists only under Bass, so it can be removed.
    clickCategory("Warm");
    browser.removeCategoryButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select an editable category first"}));

    clickCategory("Dark");
    dialogs.shown.clear();
    browser.removeCategoryButton.onClick();
    ASSERT_EQ(dialogs.texts(), juce::StringArray({"Category Not Empty|This category contains presets or folders. "
                                                  "Delete it and all contents?"}));
    dialogs.answerLast(1);
    EXPECT_EQ(dialogs.texts()[1], "Delete Category|Delete category \"Dark\"?");
    dialogs.answerLast(1);
    ASSERT_TRUE(waitForScan());
    EXPECT_FALSE(root().getChildFile("Bass/Dark").exists());
    EXPECT_TRUE(root().getChildFile("Bass/Warm/Round.vtp").existsAsFile());

    for (const auto* bank : {"Favorites", "Bass"})
    {
        clickBank(bank);
        dialogs.shown.clear();
        browser.removeCategoryButton.onClick(); // no category selected
        EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select an editable category first"}));
    }
    // Favorites is not a folder, so removing it as a bank is refused.
    clickBank("Favorites");
    dialogs.shown.clear();
    browser.removeBankButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select an editable bank first"}));
}

TEST_F(PresetFoldersTest, DeletingAPresetAsksAndForgetsItsFavourite)
{
    const auto soft = preset("Pads/Soft.vtp");
    preset("Pads/Warm.vtp");
    open(soft.getFullPathName());
    clickBank("Pads");
    clickRow(rowOf("Soft"), 10);
    browser.selectedRow = -1; // the current preset is the chosen one

    // Answering 0 keeps the file. Answering 1 deletes it, drops its favourite and clears the
    // current name, leaving only Warm listed.
    browser.deletePresetButton.onClick();
    ASSERT_EQ(dialogs.texts(), juce::StringArray({"Delete Preset|Delete preset \"Soft\"?"}));
    dialogs.answerLast(0);
    EXPECT_TRUE(soft.existsAsFile());

    browser.deletePresetButton.onClick();
    dialogs.answerLast(1);
    ASSERT_TRUE(waitForScan());
    EXPECT_FALSE(soft.exists());
    EXPECT_TRUE(readFavoritesFile(browser.getFavoritesFile()).isEmpty());
    EXPECT_EQ(browser.currentPresetName, "");
    EXPECT_EQ(rowNames(), juce::StringArray({"Warm"}));

    dialogs.shown.clear();
    // With no row selected and no current preset left, Delete asks for a selection.
    browser.selectedRow = -1;
    browser.deletePresetButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select a preset first"}));
}

TEST_F(PresetFoldersTest, FactoryPresetsCannotBeDeletedOrMoved)
{
    const auto factoryFolder = home.dataFolder().getChildFile("Factory Library");
    const auto cathedral = writePreset(factoryFolder.getChildFile("Classic/Cathedral.vtp"));
    // Only the last field differs between the factory root (false) and the user root (true). The
    // current preset lives under the factory root, so Delete and Move To each raise a notice and
    // no menu opens.
    browser.roots.add({factoryFolder, {}, "Factory", false, false});
    browser.roots.add({root(), {}, "User", false, true});
    open(cathedral.getFullPathName());
    MenuCapture menus;

    browser.deletePresetButton.onClick();
    browser.assignCategoryButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Factory presets cannot be deleted",
                                                  "Preset Browser|Factory presets cannot be moved"}));
    EXPECT_FALSE(menus.hasMenu());
    EXPECT_TRUE(cathedral.existsAsFile());
}

TEST_F(PresetFoldersTest, MoveToMenuOffersEditableBanksAndCategoriesAndMoves)
{
    const auto soft = preset("Pads/Warm/Soft.vtp");
    preset("Pads/Cold/Ice.vtp");
    preset("Pads/Cold/Soft.vtp");
    preset("Bass/Deep.vtp");
    // Leads holds only the empty Category 10 and Category 9 folders; the menu lists 9 before 10.
    root().getChildFile("Leads/Category 10").createDirectory();
    root().getChildFile("Leads/Category 9").createDirectory();
    open(soft.getFullPathName());
    clickBank("Pads");
    clickCategory("Warm");
    clickRow(0, tagsX());
    ASSERT_EQ(browser.getCurrentPresetPath(), soft.getFullPathName());
    clickRow(0, 10); // a favourite
    MenuCapture menus;

    browser.assignCategoryButton.onClick();
    ASSERT_TRUE(menus.hasMenu());
    // Ids run from 2000 in listing order, so Bass is 2000 and Pads/Warm is 2006. Banks with
    // categories appear as entries with id 0 followed by a No Category item; Bass, which holds
    // presets directly, is a single item.
    EXPECT_EQ(describeMenu(menus.menu(), itemWithId).joinIntoString("\n"),
              juce::StringArray({"#Move To...", "Bass|2000", "Leads|0", ">No Category|2001", ">--", ">Category 9|2002",
                                 ">Category 10|2003", "Pads|0", ">No Category|2004", ">--", ">Cold|2005", ">Warm|2006"})
                  .joinIntoString("\n"));
    EXPECT_EQ(menus.options().getTargetComponent(), &browser.assignCategoryButton);
    EXPECT_EQ(menus.options().getMinimumWidth(), 150);
    EXPECT_EQ(menus.options().getStandardItemHeight(), 24);

    menus.answer(0); // dismissed
    EXPECT_TRUE(soft.existsAsFile());

    // Onto an existing name: refused, nothing moves.
    browser.assignCategoryButton.onClick();
    // 2005 is Pads/Cold, which already holds a Soft.vtp, so the move is refused with one dialog.
    menus.answer(2005);
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|A preset with this name already exists"}));
    EXPECT_TRUE(soft.existsAsFile());

    // Into its own folder: nothing happens.
    browser.assignCategoryButton.onClick();
    // 2006 is Warm, the preset's own folder: no further dialog and no change.
    menus.answer(2006);
    EXPECT_TRUE(soft.existsAsFile());
    EXPECT_EQ(dialogs.shown.size(), 1u);

    browser.assignCategoryButton.onClick();
    // 2002 is Leads/Category 9. The file moves, the current path follows it and the favourite is
    // rewritten to the new relative path.
    menus.answer(2002);
    ASSERT_TRUE(waitForScan());
    const auto moved = root().getChildFile("Leads/Category 9/Soft.vtp");
    EXPECT_FALSE(soft.exists());
    EXPECT_TRUE(moved.existsAsFile());
    EXPECT_EQ(browser.getCurrentPresetPath(), moved.getFullPathName());
    EXPECT_EQ(readFavoritesFile(browser.getFavoritesFile()), juce::StringArray({"Leads/Category 9/Soft.vtp"}));

    // A bank whose presets lie only directly in it is a plain item.
    browser.assignCategoryButton.onClick();
    menus.answer(2000);
    ASSERT_TRUE(waitForScan());
    EXPECT_TRUE(root().getChildFile("Bass/Soft.vtp").existsAsFile());
}

TEST_F(PresetFoldersTest, ArchiveButtonsSayWhatIsMissing)
{
    preset("Pads/Soft.vtp");
    root().getChildFile("Empty").createDirectory();
    open();

    clickBank("All Presets");
    // Export needs a folder bank that has presets: All Presets gets the first notice and the empty
    // bank the second.
    browser.exportButton.onClick();
    clickBank("Empty");
    browser.exportButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select a bank to export",
                                                  "Preset Browser|No presets to export"}));

    // Only a read-only root: nowhere to import to.
    TestBrowser readOnly;
    parent.addChildComponent(readOnly);
    readOnly.roots.add({root(), {}, "Factory", false, false});
    dialogs.shown.clear();
    readOnly.importButton.onClick();
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|No editable preset root"}));
    parent.removeChildComponent(&readOnly);
}

TEST_F(PresetFoldersTest, MoveResultAfterTheBrowserIsGoneDoesNothing)
{
    const auto soft = preset("Pads/Soft.vtp");
    preset("Bass/Deep.vtp");
    MenuCapture menus;
    {
        // The browser exists only inside this block. The menu answer arrives after it is destroyed
        // and must leave the file where it was.
        TestBrowser transient;
        parent.addChildComponent(transient);
        transient.setCurrentPresetFile(soft.getFullPathName());
        transient.rescanPresets();
        ASSERT_TRUE(pumpUntil([&] { return transient.isScanReady; }));
        transient.assignCategoryButton.onClick();
        ASSERT_TRUE(menus.hasMenu());
        parent.removeChildComponent(&transient);
    }
    menus.answer(2000);
    EXPECT_TRUE(soft.existsAsFile());
}
} // namespace
} // namespace presetwindowtest
