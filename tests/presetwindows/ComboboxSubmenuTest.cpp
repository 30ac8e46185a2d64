/*
 * Tests the preset selector combobox against a temporary data home. Each test writes preset files
 * under the settings' presets folder and rebuilds the menu, either at once or deferred. It then
 * checks the menu items and ids, the stored paths, the label text, and how many change messages
 * and folder reveals happened. TestBox replaces the folder reveal with a counter and listens to
 * its own broadcasts. The fixture declares home before box, so the temporary home is built before
 * the box and destroyed after it.
 */
#include "presets/ComboboxSubmenu.h"
#include "PresetWindowTestSupport.h"
#include "support/TempDataHome.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using presetwindowtest::makeMouseEvent;
using presetwindowtest::pumpMessages;

// A box whose folder reveals are counted instead of opening a file manager, and whose change messages are counted.
class TestBox : public orvane::ComboboxSubmenu, private juce::ChangeListener
{
public:
    // Listens to its own broadcasts; the destructor unregisters, so the broadcaster holds no
    // pointer to this object once it is gone.
    TestBox() { addChangeListener(this); }
    ~TestBox() override { removeChangeListener(this); }

    int reveals = 0, changes = 0;

private:
    // Replaces the real reveal so choosing the open-folder item only bumps a counter.
    void revealPresetsFolder() override { ++reveals; }
    // JUCE delivers change messages asynchronously, so this count only moves while the tests pump
    // messages.
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
};

class ComboboxSubmenuTest : public ::testing::Test
{
protected:
    // Creates parent folders first, then the file. The tests rely only on the file's path and
    // name, not its text.
    juce::File write(const juce::String& relativePath)
    {
        auto file = folder().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<KAV-41/>");
        return file;
    }
    juce::File folder() const { return box.settings.getPresetsFolder(); }

    // Item texts and ids of a menu, depth first, sub-menus as "Name/".
    static void collect(const juce::PopupMenu& menu, const juce::String& prefix, juce::StringArray& out)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            // Separators become "---" and each sub-menu extends the prefix, so item Deep with id 1
            // under Banks then Bass reads "Banks/Bass/Deep=1".
            if (item.isSeparator)
                out.add(prefix + "---");
            else if (item.subMenu != nullptr)
                collect(*item.subMenu, prefix + item.text + "/", out);
            else
                out.add(prefix + item.text + "=" + juce::String(item.itemID));
        }
    }
    juce::StringArray menuItems() const
    {
        juce::StringArray out;
        collect(box.menu, {}, out);
        return out;
    }

    kav41test::TempDataHome home;
    TestBox box;
};

TEST_F(ComboboxSubmenuTest, FolderTreeNumbersPresetsDepthFirst)
{
    write("Banks/Bass/Deep.vtp");
    write("Banks/Lead.vtp");
    write("Top.vtp");
    write("x 10.vtp");
    write("x 9.vtp");
    write("Preset.VTP");
    box.rebuildMenu(false);

    // Folders become sub-menus and names drop ".vtp". Digits compare by value, so "x 9" comes
    // before "x 10". Preset.VTP, with an upper-case extension, is not listed. Ids count from 1 in
    // listing order, so five presets leave nextItemId at 6, and presetPaths[0] is the path behind
    // id 1.
    EXPECT_EQ(menuItems().joinIntoString("|"),
              "Banks/Bass/Deep=1|Banks/Lead=2|Top=3|x 9=4|x 10=5|---|Open presets folder=99999");
    EXPECT_EQ(box.nextItemId, 6);
    EXPECT_EQ(box.presetPaths[0], folder().getChildFile("Banks/Bass/Deep.vtp").getFullPathName());
}

TEST_F(ComboboxSubmenuTest, StepsWrapAroundAndAnnounceEachSelection)
{
    const auto a = write("A.vtp");
    write("B.vtp");
    const auto c = write("C.vtp");
    box.setCurrentPreset(c.getFullPathName(), false, false);
    EXPECT_EQ(box.label.getText(), "C");

    // C is the last preset, so Next wraps round to A, and Previous from A wraps back to C.
    box.selectNextPreset();
    EXPECT_EQ(box.getSelectedPresetPath(), a.getFullPathName());
    EXPECT_EQ(box.label.getText(), "A");
    box.selectPreviousPreset();
    EXPECT_EQ(box.getSelectedPresetPath(), c.getFullPathName());
    // Two selections were announced before the message loop ran, yet only one message arrives.
    pumpMessages(50);
    EXPECT_EQ(box.changes, 1); // change messages coalesce
}

TEST_F(ComboboxSubmenuTest, EmptyFolderYieldsNoPreset)
{
    box.rebuildMenu(false);
    for (auto step : {&TestBox::selectNextPreset, &TestBox::selectPreviousPreset})
    {
        // Setting currentItemId to 0 means no preset is current. With an empty menu, both
        // directions leave the path and label empty.
        box.currentItemId = 0;
        (box.*step)();
        EXPECT_EQ(box.getSelectedPresetPath(), "");
        EXPECT_EQ(box.label.getText(), "");
    }
    // Even a step that finds nothing still announces at least one change.
    pumpMessages(50);
    EXPECT_GE(box.changes, 1);
}

TEST_F(ComboboxSubmenuTest, PresetOutsideTheListIsShownAndNextStartsAtTheFirst)
{
    const auto a = write("A.vtp");
    write("B.vtp");
    const auto outside = home.homeFolder().getChildFile("Elsewhere.vtp");
    outside.replaceWithText("<KAV-41/>");
    // Elsewhere.vtp lies in the home folder, outside the presets folder. It gets item id 0, but
    // its name is still shown.
    box.setCurrentPreset(outside.getFullPathName(), false, true);
    EXPECT_EQ(box.label.getText(), "Elsewhere");
    EXPECT_EQ(box.currentItemId, 0);
    // With id 0, Next starts at the first listed preset, A.
    box.selectNextPreset();
    EXPECT_EQ(box.getSelectedPresetPath(), a.getFullPathName());
}

TEST_F(ComboboxSubmenuTest, DriveLikeFolderNamesAreKept)
{
    // On this platform "D:" is an ordinary part of a folder name, not a drive.
    const auto preset = write("Mix D: Takes/Warm.vtp");
    // The label is only the stem "Warm", and the stored path keeps the colon-bearing folder
    // intact.
    box.setCurrentPreset(preset.getFullPathName(), false, true);
    EXPECT_EQ(box.label.getText(), "Warm");
    EXPECT_EQ(box.getSelectedPresetPath(), preset.getFullPathName());
}

TEST_F(ComboboxSubmenuTest, NextRightAfterADeferredRebuildWaitsForTheRebuild)
{
    const auto a = write("A.vtp");
    const auto b = write("B.vtp");
    box.setCurrentPreset(a.getFullPathName(), false, true);
    // A deferred rebuild is pending here. Until it runs, Next loads nothing, keeps the label and
    // announces no change.
    box.rebuildMenu(true);

    box.selectNextPreset();
    EXPECT_EQ(box.label.getText(), "A"); // nothing loaded, the name kept
    pumpMessages(50);
    EXPECT_EQ(box.changes, 0);

    // Pumping past kDeferredRebuildMs plus a 200 ms margin lets the rebuild run; after that, Next
    // from A reaches B.
    pumpMessages(orvane::ComboboxSubmenu::kDeferredRebuildMs + 200);
    box.setCurrentPreset(a.getFullPathName(), false, false);
    box.selectNextPreset();
    EXPECT_EQ(box.getSelectedPresetPath(), b.getFullPathName());
}

TEST_F(ComboboxSubmenuTest, PreviousRightAfterADeferredRebuildSelectsTheLast)
{
    write("A.vtp");
    const auto b = write("B.vtp");
    // An immediate rebuild followed by a deferred one. Previous with nothing current still lands
    // on the last preset, B.
    box.rebuildMenu(false);
    box.rebuildMenu(true);
    box.selectPreviousPreset();
    EXPECT_EQ(box.getSelectedPresetPath(), b.getFullPathName());
}

TEST_F(ComboboxSubmenuTest, SymbolicLinkLoopsAreEnteredOnce)
{
    write("Banks/Lead.vtp");
    // Banks/Up points back at the presets folder and Again points at Banks, forming two loops.
    // POSIX symlink returns 0 on success. The scan still finds Lead.vtp only once: one path, next
    // id 2.
    ASSERT_EQ(::symlink(folder().getFullPathName().toRawUTF8(),
                        folder().getChildFile("Banks/Up").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(::symlink(folder().getChildFile("Banks").getFullPathName().toRawUTF8(),
                        folder().getChildFile("Again").getFullPathName().toRawUTF8()),
              0);
    box.rebuildMenu(false);
    EXPECT_EQ(box.presetPaths.size(), 1);
    EXPECT_EQ(box.nextItemId, 2);
}

TEST_F(ComboboxSubmenuTest, OpenPresetsFolderRevealsOnlyAndPressWithOnClickCallsOnlyIt)
{
    write("A.vtp");
    box.rebuildMenu(false);
    // Choosing the open-folder id reveals the folder and selects no preset.
    box.selectItem(orvane::ComboboxSubmenu::openPresetsFolderId);
    EXPECT_EQ(box.reveals, 1);
    EXPECT_EQ(box.getSelectedPresetPath(), "");

    int clicks = 0;
    box.onClick = [&] { ++clicks; };
    box.setBounds(0, 0, 200, 24);
    // With onClick set, a press calls only that handler and opens no popup, so no modal component
    // remains.
    box.mouseDown(makeMouseEvent(box, {}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(ComboboxSubmenuTest, MenuChoiceSelectsAndModifiedMarksTheName)
{
    write("A.vtp");
    const auto b = write("B.vtp");
    box.rebuildMenu(false);
    // JUCE reports 0 when a menu is dismissed, so it selects nothing. Id 2 is B, since ids follow
    // listing order.
    orvane::ComboboxSubmenu::menuItemChosen(0, &box);
    EXPECT_EQ(box.getSelectedPresetPath(), "");
    orvane::ComboboxSubmenu::menuItemChosen(2, &box);
    EXPECT_EQ(box.getSelectedPresetPath(), b.getFullPathName());
    box.setModified(true);
    EXPECT_EQ(box.label.getText(), "B *");
    // Marking the preset modified a second time still shows the asterisk only once.
    box.setModified(true);
    EXPECT_EQ(box.label.getText(), "B *");
}

// Opens the real folder menu under a display and writes it as a PNG for a person to look at.
TEST_F(ComboboxSubmenuTest, MenuScreenshot)
{
    // The menu has to be on screen to be captured, so the test skips when there is no display.
    if (!kav41test::hasXDisplay())
        GTEST_SKIP() << "needs an X display";

    write("Banks/Bass/Deep.vtp");
    write("Banks/Lead.vtp");
    write("Top.vtp");
    juce::LookAndFeel_V4 lookAndFeel(juce::LookAndFeel_V4::getMidnightColourScheme());
    box.setLookAndFeel(&lookAndFeel);
    box.setSize(240, 28);
    kav41test::showOnScreen(box, {0, 0});
    box.setCurrentPreset(folder().getChildFile("Top.vtp").getFullPathName(), false, true);
    box.mouseDown(makeMouseEvent(box, {}));
    // The menu opens asynchronously; after pumping it should be the only modal component.
    pumpMessages(300);
    ASSERT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    auto* menuWindow = presetwindowtest::findMenuWindow(box);
    ASSERT_NE(menuWindow, nullptr);
    // One PNG per scale, named with the scale to one decimal place, for example "_2.0x".
    for (const auto scale : {1.0f, 2.0f})
        EXPECT_TRUE(presetwindowtest::writeScreenshot(
                        menuWindow->createComponentSnapshot(menuWindow->getLocalBounds(), true, scale),
                        "presetwindows_selector_menu_" + juce::String(scale, 1) + "x")
                        .existsAsFile());

    // The menu is dismissed and the box removed from the desktop before the look-and-feel is
    // cleared, because lookAndFeel is a local that dies when the test returns.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages(100);
    box.removeFromDesktop();
    box.setLookAndFeel(nullptr);
}
} // namespace
