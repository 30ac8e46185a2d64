/*
 * Checks that each action taken on a chosen bank, category or menu item lands in that exact
 * folder, including folders whose names differ only by a '#' or by letter case. For each awkward
 * row the tree is written fresh and the action is run. The tree outside the target folder is then
 * compared with a snapshot taken before, so a write or delete anywhere else fails the test.
 * PresetRowTargetsTest drives a PresetBrowserTest fixture and answers its captured confirmations.
 * SaveWindowTargetsTest hosts a PresetSaveWindow in a plain parent component, with its user root
 * inside a temporary data home.
 */
#include "PresetBrowserTestSupport.h"

#include "presets/PresetMetadata.h"
#include "presets/PresetSaveWindow.h"
#include "support/PresetTrees.h"

#include <map>

// The browser's remove buttons and "Move To..." menu, and the save window's bank and category boxes, act on the folder
// of the row or item chosen, never on a folder found again from the name it shows.

namespace presetwindowtest
{
namespace
{
using orvane::PresetSaveWindow;

using kav41test::awkwardRows;
using kav41test::describe;
using kav41test::relativeFolder;

// Forwards to the shared helper so that call sites can leave out the empty default path. Each test
// compares its result from before and after an action, so any change outside the named folder
// shows up as a difference.
kav41test::Tree treeOutside(const juce::File& folder, const juce::String& relativePath = {})
{
    return kav41test::treeOutside(folder, relativePath);
}

// The id of a menu item: a top-level item by its text, or an item of a bank's sub-menu by the bank's and its own text;
// 0 when there is none.
int itemId(const juce::PopupMenu& menu, const juce::String& bank, const juce::String& item = {})
{
    // Takes the number after the last '|', so an item whose own text holds a '|' still yields its
    // id.
    const auto idOf = [](const juce::String& line)
    { return line.fromLastOccurrenceOf("|", false, false).getIntValue(); };
    bool inBank = false;

    // In the description a sub-menu's lines start with '>', and each top-level line ends in "|id",
    // which is 0 for an item that opens a sub-menu.
    for (const auto& line : describeMenu(menu, itemWithId))
    {
        if (!line.startsWithChar('>'))
        {
            // Every top-level line resets the flag, so the sub-items of a later bank are never
            // matched; it is set only on the bank's own sub-menu parent, "bank|0".
            inBank = line == bank + "|0";
            // The "|" after the bank name keeps prefixes apart: for bank "Pads", the line
            // "Pads#|7" fails startsWith("Pads|") and is skipped.
            if (item.isEmpty() && line.startsWith(bank + "|") && idOf(line) != 0)
                return idOf(line);
        }
        else if (inBank && item.isNotEmpty() && line.startsWith(">" + item + "|"))
        {
            return idOf(line);
        }
    }
    // The callers treat 0 as a failed lookup and print the whole menu.
    return 0;
}

class PresetRowTargetsTest : public PresetBrowserTest
{
protected:
    // Wipes the root each time, so every row starts from only its own presets; literalDescendant
    // keeps awkward names as written.
    void layOut(const juce::StringArray& presets)
    {
        root().deleteRecursively();
        root().createDirectory();
        for (const auto& path : presets)
            writePreset(presetpaths::literalDescendant(root(), path));
    }

    // Answers every open confirmation with OK, as often as the browser asks.
    void confirmAll()
    {
        // The size is read again on each pass, so a dialog shown while an earlier one is answered
        // is reached in the same loop.
        for (size_t i = 0; i < dialogs.shown.size(); ++i)
            if (dialogs.shown[i].request.isConfirmation && dialogs.shown[i].callback != nullptr)
                dialogs.answer(i, 1);
    }
};

TEST_F(PresetRowTargetsTest, RemoveButtonsDeleteOnlyTheSelectedRowsFolder)
{
    open();
    for (const auto& row : awkwardRows())
    {
        layOut(row.presets);
        rescan();
        const auto outside = treeOutside(root(), relativeFolder(row));
        clickBank(row.bank);
        // Cleared after selecting, so only the dialogs raised by the removal are counted below.
        dialogs.shown.clear();

        if (row.category.isEmpty())
        {
            browser.removeBankButton.onClick();
        }
        else
        {
            clickCategory(row.category);
            browser.removeCategoryButton.onClick();
        }
        // The removal asks twice, and the second text is checked below, so confirmations are
        // answered in two rounds.
        confirmAll();
        confirmAll();
        ASSERT_TRUE(waitForScan());

        const auto kind = juce::String(row.category.isEmpty() ? "Bank" : "Category");
        const auto name = row.category.isEmpty() ? row.bank : row.category;
        // For a category row named "Warm#", the second text must read: Delete Category|Delete
        // category "Warm#"?
        ASSERT_EQ(dialogs.texts().size(), 2) << describe(row) << dialogs.texts().joinIntoString("\n");
        EXPECT_EQ(dialogs.texts()[1], "Delete " + kind + "|Delete " + kind.toLowerCase() + " \"" + name + "\"?");
        // The row's own folder is gone, and the comparison below shows that nothing beside it
        // changed.
        EXPECT_FALSE(presetpaths::literalDescendant(root(), relativeFolder(row)).exists()) << describe(row);
        EXPECT_EQ(treeOutside(root()), outside) << describe(row);
    }
}

// While a full rescan runs the lists are empty, yet the selection stays: the remove button then finds no folder for it
// rather than one whose name the selection cleans to.
TEST_F(PresetRowTargetsTest, RemovingABankTheListsDoNotShowYetDeletesNothing)
{
    // Two banks whose names differ only by '#', so a selection that loses the '#' would point at
    // the wrong one.
    preset("Pads/a.vtp");
    preset("Pads#/b.vtp");
    open();
    clickBank("Pads#");
    const auto before = treeOutside(root());

    // Marking the scan as unfinished makes rescanPresets a full rescan, leaving the lists empty
    // while the selection remains.
    browser.hasCompletedScan = false;
    browser.rescanPresets();
    ASSERT_EQ(browser.selectedBank, "Pads#");
    browser.removeBankButton.onClick();
    confirmAll();
    confirmAll();
    ASSERT_TRUE(waitForScan());

    // Only the error is shown, with no confirmation, and the tree is left as it was.
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Preset location is not valid"}));
    EXPECT_EQ(treeOutside(root()), before);
}

TEST_F(PresetRowTargetsTest, MoveToMenuMovesIntoTheChosenRowsFolder)
{
    const auto moving = preset("Other/m.vtp");
    preset("Pads/Warm/a.vtp");
    preset("Pads/Warm#/b.vtp");
    preset("Pads/All Categories/c.vtp");
    preset("Pads/d.vtp");
    preset("Pads#/e.vtp");
    open(moving.getFullPathName());
    MenuCapture menus;

    // bank is the top-level menu text; item is the text inside that bank's sub-menu, or empty for
    // a bank without one; folder is where the preset must land.
    struct Case
    {
        juce::String bank, item, folder;
    } cases[] = {
        {"Pads#", {}, "Pads#"},
        {"Pads", "Warm#", "Pads/Warm#"},
        {"Pads", "All Categories", "Pads/All Categories"},
        {"Pads", "No Category", "Pads"},
        {"Other", {}, "Other"},
    };

    // Tracks where the preset sits after each move, because the next case starts from there.
    auto current = moving;
    for (const auto& c : cases)
    {
        const auto target = root().getChildFile(c.folder).getChildFile("m.vtp");
        const auto outside = treeOutside(root(), c.folder);
        auto expected = outside;
        // The preset's current file lies outside the target folder and disappears when it moves,
        // so it is removed from the expected tree.
        expected.erase(current.getRelativePathFrom(root()));

        browser.assignCategoryButton.onClick();
        ASSERT_TRUE(menus.hasMenu());
        const auto id = itemId(menus.menu(), c.bank, c.item);
        ASSERT_NE(id, 0) << c.folder << "\n" << describeMenu(menus.menu(), itemWithId).joinIntoString("\n");
        menus.answer(id);
        ASSERT_TRUE(waitForScan());

        EXPECT_TRUE(target.existsAsFile()) << c.folder;
        // The old file must be gone, unless it already was the target.
        EXPECT_TRUE(target == current || !current.exists()) << c.folder;
        EXPECT_EQ(treeOutside(root(), c.folder), expected) << c.folder;
        EXPECT_EQ(browser.getCurrentPresetPath(), target.getFullPathName());
        current = target;
    }
    // None of the moves may raise any dialog.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().joinIntoString("\n");
}

//======================================================================================================================
// The save window.

class SaveWindowTargetsTest : public ::testing::Test
{
protected:
    // The window needs a sized parent for its layout, and userRoot points it at the temporary
    // presets root.
    SaveWindowTargetsTest()
    {
        parent.setSize(1100, 715);
        parent.addChildComponent(window);
        window.userRoot = root();
    }
    // Detaches the window before the members are destroyed.
    ~SaveWindowTargetsTest() override { parent.removeChildComponent(&window); }

    juce::File root() const { return home.dataFolder().getChildFile("Presets/KAV-41"); }

    // Selects by text with a synchronous notification, so the window updates its category list and
    // target at once; a missing text fails the test.
    static void choose(juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == text)
                return box.setSelectedId(box.getItemId(i), juce::sendNotificationSync);
        FAIL() << "no item " << text;
    }

    // Records each file it is asked to write and writes a minimal state; the write's outcome
    // becomes the returned Result.
    PresetSaveWindow::SaveCallback writingCallback()
    {
        return [this](const PresetSaveWindow::SaveDetails& details)
        {
            saved.add(details.file);
            return details.file.replaceWithText("<?xml version=\"1.0\"?>\n<KAV-41 state=\"saved\"/>\n")
                       ? juce::Result::ok()
                       : juce::Result::fail("Could not write preset");
        };
    }

    kav41test::TempDataHome home;
    DialogCapture dialogs;
    juce::Component parent;
    orvane::PresetSaveWindow window;
    juce::Array<juce::File> saved;
};

TEST_F(SaveWindowTargetsTest, SavesIntoTheChosenItemsFolder)
{
    for (const auto& row : awkwardRows())
    {
        // No createDirectory is needed here, because writePreset creates the parent folders.
        root().deleteRecursively();
        for (const auto& path : row.presets)
            writePreset(presetpaths::literalDescendant(root(), path));
        const auto outside = treeOutside(root(), relativeFolder(row));
        saved.clear();
        dialogs.shown.clear();

        window.show("", writingCallback());
        choose(window.bankBox, row.bank);
        if (row.category.isNotEmpty())
            choose(window.categoryBox, row.category);
        type(window.nameEditor, "New");
        window.save();

        // "New.vtp" must land in the row's literal folder, whatever cleaned form the boxes
        // display.
        const auto expected = presetpaths::literalDescendant(root(), relativeFolder(row)).getChildFile("New.vtp");
        ASSERT_EQ(saved.size(), 1) << describe(row) << dialogs.texts().joinIntoString("\n");
        EXPECT_EQ(saved[0].getFullPathName(), expected.getFullPathName()) << describe(row);
        EXPECT_TRUE(expected.existsAsFile()) << describe(row);
        EXPECT_EQ(treeOutside(root(), relativeFolder(row)), outside) << describe(row);
    }
}

// Opening on a preset preselects its own folder, also beside a folder whose name differs only in letter case; saving
// under the same name then replaces that preset after asking.
TEST_F(SaveWindowTargetsTest, OpensOnThePresetsOwnFolder)
{
    // The two presets differ only in letter case, so on a case-sensitive file system they are
    // separate folders.
    const auto soft = writePreset(root().getChildFile("Pads/Warm/Soft.vtp"));
    writePreset(root().getChildFile("pads/warm/Soft.vtp"));
    const auto other = treeOutside(root(), "Pads");

    window.show(soft.getFullPathName(), writingCallback());
    EXPECT_EQ(window.bankBox.getText(), "Pads");
    EXPECT_EQ(window.categoryBox.getText(), "Warm");
    window.save();
    ASSERT_EQ(dialogs.texts(), juce::StringArray({"Overwrite Preset|A preset named \"Soft\" already exists. "
                                                  "Overwrite it?"}));
    // Answer 1 accepts the overwrite; the lower-case twin must stay untouched.
    dialogs.answerLast(1);

    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].getFullPathName(), soft.getFullPathName());
    EXPECT_EQ(treeOutside(root(), "Pads"), other);
}
} // namespace
} // namespace presetwindowtest
