#include "PresetBrowserTestSupport.h"

// Screenshots of the preset windows for a person to look at, written into the build folder: the browser in both
// palettes at half, normal and double size.

namespace presetwindowtest
{
namespace
{
class PresetWindowScreenshots : public PresetBrowserTest
{
protected:
    void fillLibrary()
    {
        preset("Pads/Warm/Soft Strings.vtp", 4, "airy, slow", "Ann");
        preset("Pads/Warm/Velvet Choir.vtp", 3, "choir", "Ben");
        preset("Pads/Cold/Ice Organ.vtp", 2, "glass, bright", "Ann");
        preset("Pads/Ensemble Wash.vtp", 5, "wide ensemble with a long name for the tags column", "Carla");
        preset("Bass/Deep.vtp", 1, "sub", "Dan");
        preset("Bass/Pedal Organ.vtp", 0, "", "");
        preset("Leads/Bright Lead.vtp", 3, "lead", "Eve");
        preset("Init Tone.vtp");
    }

    void writeBrowser(const juce::String& name)
    {
        // A clicked button looks pressed until it has been painted once and its 100 ms timer has run.
        pumpMessages(150);
        browser.createComponentSnapshot(browser.getLocalBounds());
        pumpMessages(250);
        for (const auto scale : {0.5f, 1.0f, 2.0f})
            EXPECT_TRUE(writeScreenshot(browser.createComponentSnapshot(browser.getLocalBounds(), true, scale),
                                        name + "_" + juce::String(scale, 1) + "x")
                            .existsAsFile());
    }
};

TEST_F(PresetWindowScreenshots, BrowserLightAndDark)
{
    fillLibrary();
    const auto soft = root().getChildFile("Pads/Warm/Soft Strings.vtp");
    open(soft.getFullPathName());
    clickBank("Pads");
    browser.setPresetFavorite(browser.filteredIndices[0], true);
    writeBrowser("presetwindows_browser_light");

    browser.darkModeButton.triggerClick();
    ASSERT_TRUE(pumpUntil([this] { return browser.darkMode; }, 2000));
    writeBrowser("presetwindows_browser_dark");
    browser.darkModeButton.triggerClick();
    ASSERT_TRUE(pumpUntil([this] { return !browser.darkMode; }, 2000));
}

} // namespace
} // namespace presetwindowtest
