/*
 * Implements the PresetBrowserTest fixture. A 1100 by 715 parent hosts the browser, and open()
 * prepares it in a fixed order: current preset, choice callback, roots, bounds, panel, scan,
 * layout, visibility. It then pumps messages until the scan ends. The helpers read rows and banks
 * from the browser's lists and call the list models' click handlers directly, at x positions
 * derived from the column widths.
 */
#include "PresetBrowserTestSupport.h"

namespace presetwindowtest
{
PresetBrowserTest::PresetBrowserTest()
{
    // With the 850 by 500 preferred size, the panel is centred at (125, 107): (1100 - 850) / 2 and
    // (715 - 500) / 2 rounded down.
    parent.setSize(1100, 715);
    parent.addChildComponent(browser);
    browser.preferredPanelSize = {850, 500};
}

PresetBrowserTest::~PresetBrowserTest()
{
    parent.removeChildComponent(&browser);
}

juce::File PresetBrowserTest::preset(const juce::String& relativePath, int rating, const juce::String& tags,
                                     const juce::String& author)
{
    return writePreset(root().getChildFile(relativePath), rating, tags, author);
}

void PresetBrowserTest::open(const juce::String& currentPreset)
{
    browser.setCurrentPresetFile(currentPreset);
    // Records each announced choice, so a test can count choices and see the path chosen each
    // time.
    browser.onPresetChosen = [this] { chosen.add(browser.getCurrentPresetPath()); };
    browser.addDefaultRootIfEmpty();
    browser.setBounds(parent.getLocalBounds());
    browser.placePanel();
    browser.rescanPresets();
    browser.resized();
    browser.setVisible(true);
    // An ASSERT inside a helper returns only from the helper; the calling test keeps running after
    // a failed scan wait.
    ASSERT_TRUE(waitForScan());
}

bool PresetBrowserTest::waitForScan()
{
    // A scan counts as finished only once no deletion is running as well.
    return pumpUntil([this] { return !browser.isDeleting() && browser.isScanReady; });
}

void PresetBrowserTest::rescan()
{
    browser.rescanPresets();
    ASSERT_TRUE(waitForScan());
}

juce::StringArray PresetBrowserTest::rowNames() const
{
    juce::StringArray names;
    for (int row = 0; row < browser.filteredIndices.size(); ++row)
        names.add(browser.presets[browser.filteredIndices[row]].name);
    return names;
}

int PresetBrowserTest::rowOf(const juce::String& name) const
{
    // Returns -1 for a name that is not shown.
    return rowNames().indexOf(name);
}

juce::StringArray PresetBrowserTest::bankNames() const
{
    juce::StringArray names;
    for (const auto& row : browser.bankList)
        names.add(row.name + "=" + juce::String(row.count));
    return names;
}

juce::StringArray PresetBrowserTest::categoryNames() const
{
    juce::StringArray names;
    for (const auto& row : browser.categoryList)
        names.add(row.name + "=" + juce::String(row.count));
    return names;
}

void PresetBrowserTest::clickBank(const juce::String& name)
{
    for (int row = 0; row < browser.bankList.size(); ++row)
        if (browser.bankList[row].name == name)
            return browser.bankModel.listBoxItemClicked(row, makeMouseEvent(browser.bankListBox, {20.0f, 10.0f}));
    FAIL() << "no bank " << name;
}

void PresetBrowserTest::clickCategory(const juce::String& name)
{
    for (int row = 0; row < browser.categoryList.size(); ++row)
        if (browser.categoryList[row].name == name)
            return browser.categoryModel.listBoxItemClicked(row,
                                                            makeMouseEvent(browser.categoryListBox, {20.0f, 10.0f}));
    FAIL() << "no category " << name;
}

int PresetBrowserTest::ratingX(int star) const
{
    const auto left = int(browser.getStarsLeft());
    // Star 0 falls 2 pixels left of the dots; star n falls 2 pixels into dot n, with dots 10
    // pixels apart. For example, if the dots start at 250, star 3 gives 272.
    return star == 0 ? left - 2 : left + 2 + 10 * (star - 1);
}

int PresetBrowserTest::tagsX() const
{
    // 10 pixels into TAGS, after the 30-pixel star column, NAME and RATING: 281 with the default
    // widths.
    return 30 + browser.columnWidths[0] + browser.columnWidths[1] + 10;
}

int PresetBrowserTest::authorX() const
{
    // The same 10-pixel offset into AUTHOR: 412 with the default widths.
    return tagsX() + browser.columnWidths[2];
}

void PresetBrowserTest::clickRow(int row, int x)
{
    browser.presetModel.listBoxItemClicked(row, makeMouseEvent(browser.presetListBox, {float(x), 12.0f}));
}

void PresetBrowserTest::doubleClickRow(int row, int x)
{
    // A left-button event with a click count of 2 is passed to the double-click handler.
    browser.presetModel.listBoxItemDoubleClicked(
        row, makeMouseEvent(browser.presetListBox, {float(x), 12.0f}, juce::ModifierKeys::leftButtonModifier, 2));
}

void PresetBrowserTest::pressHeader(int x)
{
    const auto header = browser.getHeaderBounds();
    // x is measured from the header's left edge, and y is the header's vertical centre.
    const juce::Point<float> position(float(header.getX() + x), float(header.getCentreY()));
    browser.mouseDown(makeMouseEvent(browser, position));
    browser.mouseUp(makeMouseEvent(browser, position));
}
} // namespace presetwindowtest
