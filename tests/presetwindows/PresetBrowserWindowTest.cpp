/*
 * Tests the browser as a whole window: layout figures after open, panel placement and column
 * fitting for several sizes, rescans, and the dark palette stored for the next browser. It also
 * covers teardown during a scan, header sorting and divider drags, closing gestures, revealing a
 * preset, and search. Most tests use the PresetBrowserTest fixture. The last test builds its own
 * browser to hold the scanner inside a metadata read while the browser is destroyed.
 */
#include "PresetBrowserTestSupport.h"

// The browser as a window: opening from the top bar, layout, palettes, status line, header sorting and column drag,
// closing and "Show preset in folder".

namespace presetwindowtest
{
namespace
{
TEST_F(PresetBrowserTest, OpensLikeTheTopBarWithThePanelAndListsInPlace)
{
    preset("Pads/Warm/Soft.vtp");
    open();

    EXPECT_EQ(browser.getBounds(), parent.getLocalBounds());
    EXPECT_EQ(browser.panelBounds, juce::Rectangle<int>(125, 107, 850, 500));
    EXPECT_EQ(browser.panelOrigin, juce::Point<int>(125, 107));
    EXPECT_EQ(browser.bankListBox.getBounds(), juce::Rectangle<int>(139, 213, 131, 352));
    EXPECT_EQ(browser.categoryListBox.getBounds(), juce::Rectangle<int>(294, 213, 148, 380));
    EXPECT_EQ(browser.presetListBox.getBounds(), juce::Rectangle<int>(466, 213, 495, 380));
    EXPECT_EQ(browser.banksLabel.getY(), 165);
    EXPECT_EQ(browser.importButton.getBounds(), juce::Rectangle<int>(228, 571, 20, 20));
    EXPECT_EQ(browser.exportButton.getBounds(), juce::Rectangle<int>(250, 571, 20, 20));
    // The four widths sum to 465, which is the list width of 495 minus the 30-pixel star column.
    EXPECT_EQ(browser.columnWidths, (std::array<int, 4>{185, 56, 131, 93}));

    // The default root is the presets folder, with bank folders, editable.
    ASSERT_EQ(browser.roots.size(), 1);
    EXPECT_EQ(browser.roots[0].folder, root());
    EXPECT_EQ(browser.roots[0].defaultBankLabel, "Factory");
    EXPECT_TRUE(browser.roots[0].editable);
    EXPECT_EQ(browser.currentPresetName, "(Init)");
    // The count uses the singular form for one preset.
    EXPECT_EQ(browser.statusLabel.getText(), "1 preset");
}

TEST_F(PresetBrowserTest, InitPresetIsTheOneInTheFactoryBank)
{
    const auto init = preset("Factory/(Init).vtp");
    preset("Pads/Soft.vtp");
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    open("(Init)");

    EXPECT_EQ(browser.getCurrentPresetPath(), init.getFullPathName());
    EXPECT_EQ(browser.currentPresetName, "(Init)");
    EXPECT_EQ(browser.selectedBank, "Factory");
    ASSERT_GE(browser.selectedRow, 0);
    EXPECT_EQ(rowNames()[browser.selectedRow], "(Init)");
    // Locating the (Init) preset must not change the process's working directory.
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), cwd);

    // A name that is no path keeps only the name.
    browser.setCurrentPresetFile(juce::String("Custom.vtp"));
    EXPECT_EQ(browser.getCurrentPresetPath(), "");
    EXPECT_EQ(browser.currentPresetName, "Custom");
}

TEST_F(PresetBrowserTest, PanelPlacementKeepsItsMinimumAndItsMargins)
{
    struct Case
    {
        int windowWidth, windowHeight;
        juce::Point<int> preferred;
        juce::Rectangle<int> panel;
    };
    // Worked placements. In 866 by 516 the panel keeps 8-pixel margins. In 600 by 400 it shrinks
    // to 584 by 384. It never goes below 320 by 220, even past the window's edge. A small
    // preferred size is raised to that minimum and centred at ((1100 - 320) / 2, (715 - 220) / 2)
    // = (390, 247).
    const Case cases[] = {
        {1100, 715, {850, 500}, {125, 107, 850, 500}}, {866, 516, {850, 500}, {8, 8, 850, 500}},
        {600, 400, {850, 500}, {8, 8, 584, 384}},       {300, 200, {850, 500}, {8, 8, 320, 220}},
        {1100, 715, {200, 100}, {390, 247, 320, 220}},  {2200, 1430, {850, 500}, {675, 465, 850, 500}},
    };

    for (const auto& c : cases)
    {
        browser.setSize(c.windowWidth, c.windowHeight);
        browser.preferredPanelSize = c.preferred;
        browser.placePanel();
        EXPECT_EQ(browser.panelBounds, c.panel) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(browser.panelOrigin, c.panel.getPosition());
    }
}

TEST_F(PresetBrowserTest, UnplacedPanelUsesThePreferredSizeAtItsOrigin)
{
    // With no placed panel, layout uses the preferred size at (1, 1). The resulting 405-pixel list
    // gives columns summing to 375, which is 405 - 30.
    PresetBrowserTest::browser.panelBounds = {};
    browser.preferredPanelSize = {760, 330};
    browser.setBounds(parent.getLocalBounds());
    browser.resized();

    EXPECT_EQ(browser.getPanel(), juce::Rectangle<int>(1, 1, 760, 330));
    EXPECT_EQ(browser.presetListBox.getWidth(), 405);
    EXPECT_EQ(browser.columnWidths, (std::array<int, 4>{143, 56, 90, 86}));
}

TEST_F(PresetBrowserTest, ColumnsFitTheTableWidth)
{
    struct Case
    {
        int listWidth;
        std::array<int, 4> widths;
    };
    // The minimums are 140, 56, 80 and 86 (sum 362). For a 500 list, 470 pixels are shared out;
    // for 900, NAME takes the whole surplus of 870 - 634 = 236.
    const Case cases[] = {
        {500, {187, 56, 133, 94}},  // RATING stops at its minimum after 20 rounds
        {900, {471, 76, 181, 142}}, // the surplus goes to NAME
        {300, {140, 56, 80, 86}},   // below the minimum sum: every column at its minimum
        {30, {235, 76, 181, 142}},  // 30 pixels or less: unchanged
    };

    for (const auto& c : cases)
    {
        // fitColumns starts from the current widths, so each case resets them first.
        browser.columnWidths = {235, 76, 181, 142};
        browser.presetListBox.setSize(c.listWidth, 100);
        browser.fitColumns();
        EXPECT_EQ(browser.columnWidths, c.widths) << c.listWidth;
    }
}

TEST_F(PresetBrowserTest, ReopeningChecksTheLibraryWithoutEmptyingTheLists)
{
    preset("Pads/Soft.vtp");
    preset("Bass/Deep.vtp");
    open();
    EXPECT_EQ(browser.statusLabel.getText(), "2 presets");

    // A rescan with the same roots keeps the rows and reports checking. Only a changed root
    // configuration clears the lists and reports scanning.
    browser.rescanPresets();
    EXPECT_EQ(browser.statusLabel.getText(), "Checking presets...");
    EXPECT_EQ(browser.presetListBox.getModel()->getNumRows(), 2); // still shown while the scanner checks
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(browser.statusLabel.getText(), "2 presets");

    // A changed root configuration scans afresh, with empty lists.
    browser.roots.getReference(0).defaultBankLabel = "User";
    browser.rescanPresets();
    EXPECT_EQ(browser.statusLabel.getText(), "Scanning presets...");
    EXPECT_EQ(browser.presetListBox.getModel()->getNumRows(), 0);
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(browser.statusLabel.getText(), "2 presets");
}

TEST_F(PresetBrowserTest, DarkModeToggleSwitchesThePaletteAndIsStoredForTheNextBrowser)
{
    open();
    EXPECT_FALSE(browser.darkMode);
    EXPECT_EQ(browser.panelColour, juce::Colour(0xfff7f7f4));

    browser.darkModeButton.triggerClick();
    // triggerClick delivers the click through the message loop, so the test pumps until the toggle
    // lands.
    pumpUntil([this] { return browser.darkMode; }, 2000);

    EXPECT_TRUE(browser.darkMode);
    EXPECT_EQ(browser.panelColour, juce::Colour(0xff17191e));
    EXPECT_EQ(browser.stripeColour, juce::Colour(0xa6202329));
    EXPECT_EQ(browser.backdropColour, juce::Colour(0xb8000000));
    EXPECT_EQ(browser.searchEditor.backgroundColour, juce::Colour(0xff101216));
    EXPECT_EQ(browser.addBankButton.iconColour, juce::Colour(0x7affffff));

    const juce::File makerFile(browser.settings.getMakerSettingsFile());
    const auto document = juce::XmlDocument::parse(makerFile);
    ASSERT_NE(document, nullptr);
    // The setting is stored as a VT-DarkMode attribute in the maker settings file, which a new
    // browser reads at construction.
    EXPECT_EQ(document->getStringAttribute("VT-DarkMode"), "1");

    // What a person sees: the panel is painted in the dark panel colour.
    const auto image = browser.createComponentSnapshot(browser.getLocalBounds(), true, 1.0f);
    // (400, 120) lies inside the panel, whose area spans (125, 107) to (975, 607).
    EXPECT_EQ(image.getPixelAt(400, 120).withAlpha(1.0f), juce::Colour(0xff17191e));

    TestBrowser second;
    EXPECT_TRUE(second.darkMode);
    EXPECT_TRUE(second.darkModeButton.getToggleState());
    EXPECT_EQ(second.panelColour, juce::Colour(0xff17191e));

    browser.darkModeButton.triggerClick();
    pumpUntil([this] { return !browser.darkMode; }, 2000);
    EXPECT_EQ(juce::XmlDocument::parse(makerFile)->getStringAttribute("VT-DarkMode"), "0");
    EXPECT_EQ(browser.panelColour, juce::Colour(0xfff7f7f4));
}

TEST_F(PresetBrowserTest, DarkModeRecoloursAnOpenNameFieldOnly)
{
    open();
    browser.addBankButton.onClick();
    ASSERT_TRUE(browser.locationEditor.isVisible());
    browser.metadataEditor.placeholder = "untouched";
    browser.metadataEditor.placeholderColour = juce::Colours::red;

    browser.darkModeButton.setToggleState(true, juce::dontSendNotification);
    // The toggle state is set silently and toggleDarkMode is called directly. The open bank name
    // field and the search field are recoloured; the hidden metadata editor keeps its custom
    // colour.
    browser.toggleDarkMode();

    EXPECT_EQ(browser.locationEditor.placeholder, "New Bank");
    EXPECT_EQ(browser.locationEditor.placeholderColour, juce::Colour(0xbfffffff)); // dark secondary text at 0.75
    EXPECT_EQ(browser.metadataEditor.placeholderColour, juce::Colours::red);
    EXPECT_EQ(browser.searchEditor.placeholderColour, juce::Colour(0xbfffffff));
}

TEST_F(PresetBrowserTest, DestroyingTheBrowserMidScanStopsTheScanner)
{
    // 400 presets over 20 banks, with ratings 0 to 5, make the scan long enough to interrupt.
    for (int i = 0; i < 400; ++i)
        preset("Bank " + juce::String(i % 20) + "/Preset " + juce::String(i) + ".vtp", i % 6, "tag");

    for (int round = 0; round < 5; ++round)
    {
        auto transient = std::make_unique<TestBrowser>();
        parent.addChildComponent(*transient);
        transient->rescanPresets();
        // Pumping 0, 3, 6, 9 and 12 messages destroys each browser at a different point of its
        // scan.
        pumpMessages(round * 3);
        parent.removeChildComponent(transient.get());
        transient.reset(); // must wait for the scanner, and no merge may run afterwards
        pumpMessages(20);
    }

    open();
    // The fixture's browser must still see all 400 presets after the interrupted scans.
    EXPECT_EQ(browser.presets.size(), 400);
}

TEST_F(PresetBrowserTest, HeaderPressesSortResizeOrDoNothing)
{
    preset("Bank/B.vtp", 1, "x", "Zed");
    preset("Bank/A.vtp", 3, "z", "Amy");
    preset("Bank/C.vtp", 2, "y", "Max");
    open();
    EXPECT_EQ(rowNames(), juce::StringArray({"A", "B", "C"}));

    const auto w = browser.columnWidths;
    // Column end positions in header coordinates; the 30-pixel star column comes first.
    const int nameEnd = 30 + w[0], ratingEnd = nameEnd + w[1], tagsEnd = ratingEnd + w[2], authorEnd = tagsEnd + w[3];

    struct Case
    {
        int x;
        juce::StringArray rows;
        int dragDivider;
    };
    // The cases run in order and each depends on the sort left by the one before; the table starts
    // sorted by NAME ascending.
    const Case cases[] = {
        {50, {"C", "B", "A"}, -1},               // the sorted column again: descending
        {nameEnd + 20, {"B", "C", "A"}, -1},     // RATING, ascending
        {nameEnd + 20, {"A", "C", "B"}, -1},     // RATING again, descending
        {tagsEnd + 20, {"A", "C", "B"}, -1},     // AUTHOR ascending: Amy, Max, Zed
        {tagsEnd - 30, {"B", "C", "A"}, -1},     // TAGS ascending: x, y, z
        {10, {"B", "C", "A"}, -1},               // star column: nothing
        {authorEnd, {"B", "C", "A"}, -1},        // the right edge of AUTHOR: nothing
        {nameEnd + 3, {"B", "C", "A"}, 0},       // within 4 pixels of a divider: a resize begins, no sort
        {ratingEnd - 4, {"B", "C", "A"}, 1},
        {tagsEnd + 4, {"B", "C", "A"}, 2},
    };

    for (const auto& c : cases)
    {
        const auto header = browser.getHeaderBounds();
        const juce::Point<float> at(float(header.getX() + c.x), float(header.getCentreY()));
        browser.mouseDown(makeMouseEvent(browser, at));
        // The resize state is set on press, with -1 meaning no divider is being dragged.
        EXPECT_EQ(browser.dragDivider, c.dragDivider) << c.x;
        browser.mouseUp(makeMouseEvent(browser, at));
        EXPECT_EQ(rowNames(), c.rows) << c.x;
        EXPECT_TRUE(browser.isVisible());
    }
}

TEST_F(PresetBrowserTest, ColumnDragMovesOneBoundaryAndStopsAtTheMinimum)
{
    open();
    const auto start = browser.columnWidths; // 185, 56, 131, 93
    const auto header = browser.getHeaderBounds();
    const int y = header.getCentreY();
    // The divider between TAGS and AUTHOR, at 30 + 185 + 56 + 131 with the default widths.
    const int boundary = header.getX() + 30 + start[0] + start[1] + start[2]; // between TAGS and AUTHOR

    browser.mouseDown(makeMouseEvent(browser, {float(boundary), float(y)}));
    ASSERT_EQ(browser.dragDivider, 2);

    browser.mouseDrag(makeMouseEvent(browser, {float(boundary + 5), float(y)}));
    EXPECT_EQ(browser.columnWidths, (std::array<int, 4>{start[0], start[1], start[2] + 5, start[3] - 5}));

    // AUTHOR cannot go below 86 nor TAGS below 80: the pair's total stays.
    browser.mouseDrag(makeMouseEvent(browser, {float(boundary + 100), float(y)}));
    // TAGS takes 131 + 93 - 86 = 138 pixels when AUTHOR stops at its minimum of 86.
    EXPECT_EQ(browser.columnWidths, (std::array<int, 4>{start[0], start[1], start[2] + start[3] - 86, 86}));
    browser.mouseDrag(makeMouseEvent(browser, {float(boundary - 200), float(y)}));
    EXPECT_EQ(browser.columnWidths, (std::array<int, 4>{start[0], start[1], 80, start[2] + start[3] - 80}));

    // The release ends the drag, so a later drag changes nothing.
    browser.mouseUp(makeMouseEvent(browser, {float(boundary), float(y)}));
    EXPECT_EQ(browser.dragDivider, -1);
    browser.mouseDrag(makeMouseEvent(browser, {float(boundary + 30), float(y)}));
    EXPECT_EQ(browser.columnWidths[2], 80);
}

TEST_F(PresetBrowserTest, EscapeAndPressesOutsideThePanelClose)
{
    open();

    browser.mouseDown(makeMouseEvent(browser, {500.0f, 300.0f})); // inside the panel
    EXPECT_TRUE(browser.isVisible());

    // Escape in the search field empties it and leaves the window open.
    type(browser.searchEditor, "zzz");
    EXPECT_EQ(browser.searchText, "zzz");
    browser.textEditorEscapeKeyPressed(browser.searchEditor);
    pumpMessages(20);
    EXPECT_EQ(browser.searchEditor.getText(), "");
    EXPECT_EQ(browser.searchText, "");
    EXPECT_TRUE(browser.isVisible());

    // keyPressed reports that an unhandled key was not consumed, while Escape is consumed and
    // hides the window.
    EXPECT_FALSE(browser.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(browser.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(browser.isVisible());

    open();
    EXPECT_TRUE(browser.isVisible());
    // (20, 20) lies outside the panel, which starts at (125, 107), so the press closes the window.
    browser.mouseDown(makeMouseEvent(browser, {20.0f, 20.0f}));
    EXPECT_FALSE(browser.isVisible());

    open();
    browser.closeButton.triggerClick();
    pumpUntil([this] { return !browser.isVisible(); }, 2000);
    EXPECT_FALSE(browser.isVisible());
}

TEST_F(PresetBrowserTest, ShowInFolderRevealsTheSelectedOrCurrentPreset)
{
    const auto soft = preset("Pads/Soft.vtp");
    const auto deep = preset("Bass/Deep.vtp");

    open();
    // With no selection and the current preset "(Init)" not backed by any file, there is nothing
    // to reveal, so a dialog and a status line appear instead.
    browser.selectedRow = -1;
    browser.showPresetInFolder();
    EXPECT_TRUE(browser.revealed.isEmpty());
    EXPECT_EQ(dialogs.texts(), juce::StringArray({"Preset Browser|Select a preset first"}));
    EXPECT_EQ(browser.statusLabel.getText(), "Select a preset first");

    open(deep.getFullPathName());
    clickBank("All Presets");
    // With no selection, the current preset's file is revealed; after Soft is selected, the
    // selection takes precedence.
    browser.selectedRow = -1;
    browser.showPresetInFolder();
    EXPECT_EQ(browser.revealed, juce::Array<juce::File>({deep}));

    clickRow(rowOf("Soft"), tagsX());
    browser.showInFolderButton.triggerClick();
    pumpUntil([this] { return browser.revealed.size() == 2; }, 2000);
    EXPECT_EQ(browser.revealed, juce::Array<juce::File>({deep, soft}));
}

TEST_F(PresetBrowserTest, SearchOverridesTheBankScope)
{
    preset("Pads/Warm/Soft.vtp", 0, "airy");
    preset("Bass/Deep.vtp", 0, "", "Airy Ann");
    preset("Bass/Sub.vtp");
    open();
    clickBank("Pads");
    EXPECT_EQ(rowNames(), juce::StringArray({"Soft"}));

    // Search ignores case, matches tags and author, and spans every bank; clearing it brings back
    // the Pads scope.
    type(browser.searchEditor, "AIRY");
    EXPECT_EQ(rowNames(), juce::StringArray({"Deep", "Soft"}));

    type(browser.searchEditor, "");
    EXPECT_EQ(rowNames(), juce::StringArray({"Soft"}));
}
// Closing the window never waits on the file system: a browser whose scanner is held in a read that ignores the stop
// request (a hung network or FUSE mount) goes at once, and the scan ends on its own once the read returns.
TEST(PresetBrowserClosing, ABrowserGoesWhileItsScannerIsHeldInARead)
{
    kav41test::TempDataHome home;
    const auto bank = home.dataFolder().getChildFile("Presets/KAV-41/Pads");
    for (int i = 0; i < 8; ++i)
        writePreset(bank.getChildFile("P" + juce::String(i) + ".vtp"));

    struct Hold
    {
        std::atomic<bool> held{true};
        std::atomic<int> reads{0}, underway{0};
    };
    // The counters live in a shared object because the scanner thread's copy of the hook may
    // outlive the browser.
    const auto hold = std::make_shared<Hold>();
    {
        auto browser = std::make_unique<TestBrowser>();
        // The scan hook counts each read and blocks until the hold is released, standing in for a
        // read that never returns.
        browser->readMetadataForScan = [hold](const juce::File& preset)
        {
            ++hold->reads;
            ++hold->underway;
            while (hold->held)
                juce::Thread::sleep(1);
            --hold->underway;
            return readPresetMetadata(preset);
        };
        browser->rescanPresets();
        ASSERT_TRUE(pumpUntil([&] { return hold->reads.load() > 0; }));

        const auto start = juce::Time::getMillisecondCounter();
        browser.reset();
        // Destruction must finish in under a second even though a read is still blocked.
        EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
    }
    // The blocked read is still in progress after the browser is gone.
    EXPECT_EQ(hold->underway.load(), 1);

    hold->held = false;
    EXPECT_TRUE(pumpUntil([&] { return hold->underway.load() == 0; }));
    pumpMessages(100);
    // Once released, the scanner finishes that single read and starts no other.
    EXPECT_EQ(hold->reads.load(), 1);
}
} // namespace
} // namespace presetwindowtest
