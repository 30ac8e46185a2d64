#include "PresetBrowserTestSupport.h"

#include "presets/PresetMetadata.h"

// The browser in a real window under an X server, driven by the X pointer (xdotool): presses reach the rating cells
// and the rows through JUCE's own event routing, and the "Move To..." menu opens as a real popup.

namespace presetwindowtest
{
namespace
{
class PresetBrowserRealMouseTest : public PresetBrowserTest
{
protected:
    void SetUp() override
    {
        if (!kav41test::hasXDisplay() || !juce::File("/usr/bin/xdotool").existsAsFile())
            GTEST_SKIP() << "needs an X display and xdotool";

        parent.setSize(1100, 715);
        kav41test::showOnScreen(parent, {0, 0});
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages(50);
        if (parent.isOnDesktop())
            parent.removeFromDesktop();
    }

    // Runs xdotool with the given arguments and lets the X events arrive.
    void pointer(const juce::String& arguments)
    {
        std::vector<std::string> words;
        for (const auto& word : juce::StringArray::fromTokens(arguments, false))
            words.push_back(word.toStdString());
        ASSERT_TRUE(kav41test::runXdotool(words));
        pumpMessages(150);
    }

    juce::Point<int> onScreen(juce::Component& component, juce::Point<int> local)
    {
        return component.localPointToGlobal(local);
    }

    juce::String moveTo(juce::Point<int> p) { return "mousemove " + juce::String(p.x) + " " + juce::String(p.y); }

    // A point of row `row` of the preset table at x (relative to the list), on the screen.
    juce::Point<int> rowPoint(int row, int x)
    {
        const auto rowBounds = browser.presetListBox.getRowPosition(row, true);
        return onScreen(browser.presetListBox, {x, rowBounds.getCentreY()});
    }
};

TEST_F(PresetBrowserRealMouseTest, PointerRatesThroughTheCellAndLoadsThroughTheName)
{
    const auto soft = preset("Pads/Soft.vtp", 1);
    const auto warm = preset("Pads/Warm.vtp");
    open();
    clickBank("Pads");
    pumpMessages(100);
    const auto original = soft.loadFileAsString();

    // A loaded machine delivers X events late: each step waits for what the pointer must eventually do.
    const auto shownRating = [this] { return browser.presets[browser.filteredIndices[0]].rating; };
    pointer(moveTo(rowPoint(0, ratingX(2))) + " mousedown 1");
    EXPECT_TRUE(pumpUntil([&] { return shownRating() == 2; })) << shownRating();
    EXPECT_EQ(browser.currentPresetName, "Soft");
    // Xvfb under load was seen to drop the last of two quick motions: a move is repeated one pixel on until the
    // rating under the pointer shows.
    for (int star : {4, 5})
    {
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt)
        {
            pointer(moveTo(rowPoint(0, ratingX(star)) + juce::Point<int>(attempt, 0)));
            shown = pumpUntil([&] { return shownRating() == star; }, 3000);
        }
        EXPECT_TRUE(shown) << star << ": " << shownRating();
    }
    EXPECT_EQ(soft.loadFileAsString(), original); // nothing written while the button is held
    pointer("mouseup 1");
    EXPECT_TRUE(pumpUntil([&] { return readPresetMetadata(soft).rating == 5; }));
    EXPECT_TRUE(chosen.isEmpty()); // the rating cell never loads

    // The name cell lies outside the rating cell's hit area: the row takes the press and the preset is chosen.
    pointer(moveTo(rowPoint(1, nameX())) + " click 1");
    EXPECT_TRUE(pumpUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, juce::StringArray(warm.getFullPathName()));

    // A press on the header sorts by rating, highest last.
    const auto header = browser.getHeaderBounds();
    pointer(moveTo(onScreen(browser, {header.getX() + 30 + browser.columnWidths[0] + 20, header.getCentreY()})) +
            " click 1");
    EXPECT_TRUE(pumpUntil(
        [&] {
            return rowNames() == juce::StringArray({"Warm", "Soft"});
        }))
        << rowNames().joinIntoString(",");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PresetBrowserRealMouseTest, MoveToMenuOpensAsARealPopup)
{
    const auto soft = preset("Pads/Warm/Soft.vtp");
    preset("Pads/Cold/Ice.vtp");
    preset("Bass/Deep.vtp");
    open(soft.getFullPathName());
    pumpMessages(100);

    pointer(moveTo(onScreen(browser.assignCategoryButton, browser.assignCategoryButton.getLocalBounds().getCentre())) +
            " click 1");
    ASSERT_TRUE(pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));

    auto* menuWindow = findMenuWindow(parent);
    ASSERT_NE(menuWindow, nullptr);
    EXPECT_GE(menuWindow->getWidth(), 150);
    EXPECT_TRUE(writeScreenshot(menuWindow->createComponentSnapshot(menuWindow->getLocalBounds(), true, 2.0f),
                                "presetwindows_move_menu_2.0x")
                    .existsAsFile());

    // Choosing "Bass" (the first item under the header) moves the preset there.
    pumpMessages(kav41test::kMenuClickGuardMs);
    const auto firstItem = menuWindow->localPointToGlobal(juce::Point<int>(40, 24 + 12 + 4));
    pointer(moveTo(firstItem) + " click 1");
    EXPECT_TRUE(pumpUntil([this] { return root().getChildFile("Bass/Soft.vtp").existsAsFile(); }));
    ASSERT_TRUE(waitForScan());
    EXPECT_FALSE(soft.exists());
}
} // namespace
} // namespace presetwindowtest
