#pragma once

#include "PresetWindowTestSupport.h"
#include "presets/PresetBrowser.h"
#include "support/TempDataHome.h"

#include <gtest/gtest.h>

namespace presetwindowtest
{
// A browser that records "Show preset in folder" instead of opening a file manager.
class TestBrowser : public orvane::PresetBrowser
{
public:
    juce::Array<juce::File> revealed;

protected:
    void revealFile(const juce::File& file) override { revealed.add(file); }
};

// A browser inside a 1100 by 715 window over a temporary data folder, opened the way the editor's top bar opens it.
class PresetBrowserTest : public ::testing::Test
{
protected:
    PresetBrowserTest();
    ~PresetBrowserTest() override;

    juce::File root() const { return home.dataFolder().getChildFile("Presets/KAV-41"); }
    juce::File preset(const juce::String& relativePath, int rating = 0, const juce::String& tags = {},
                      const juce::String& author = {});

    // Opens the browser as the top bar does, with the processor's preset name, and waits for the scan to finish.
    void open(const juce::String& currentPreset = "(Init)");
    // Waits until no deletion runs and the scan has ended.
    bool waitForScan();
    // Rescans and waits.
    void rescan();

    // The preset table's rows as names, in display order.
    juce::StringArray rowNames() const;
    int rowOf(const juce::String& name) const;
    juce::StringArray bankNames() const;
    juce::StringArray categoryNames() const;
    void clickBank(const juce::String& name);
    void clickCategory(const juce::String& name);

    // x positions inside the table columns, relative to the preset list.
    int nameX() const { return 40; }
    int ratingX(int star) const; // 0: left of the first dot, 1 to 5: on that dot
    int tagsX() const;
    int authorX() const;
    void clickRow(int row, int x);
    void doubleClickRow(int row, int x);
    // Presses on the header strip at x relative to the preset list.
    void pressHeader(int x);

    kav41test::TempDataHome home;
    DialogCapture dialogs;
    juce::Component parent;
    TestBrowser browser;
    juce::StringArray chosen; // currentPreset paths announced by onPresetChosen
};
} // namespace presetwindowtest
